file(REMOVE_RECURSE
  "libreversi_testsupport.a"
)
