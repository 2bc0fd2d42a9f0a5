# Empty dependencies file for reversi_testsupport.
# This may be replaced when dependencies are built.
