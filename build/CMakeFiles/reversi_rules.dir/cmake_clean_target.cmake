file(REMOVE_RECURSE
  "libreversi_rules.a"
)
