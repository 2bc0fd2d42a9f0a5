# Empty dependencies file for reversi_netcodec.
# This may be replaced when dependencies are built.
