file(REMOVE_RECURSE
  "libreversi_engine.a"
)
