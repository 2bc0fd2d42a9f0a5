# Empty dependencies file for reversi_engine.
# This may be replaced when dependencies are built.
