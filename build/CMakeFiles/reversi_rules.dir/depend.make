# Empty dependencies file for reversi_rules.
# This may be replaced when dependencies are built.
