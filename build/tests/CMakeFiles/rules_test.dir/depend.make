# Empty dependencies file for rules_test.
# This may be replaced when dependencies are built.
