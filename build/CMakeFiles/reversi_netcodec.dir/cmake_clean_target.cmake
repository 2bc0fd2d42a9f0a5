file(REMOVE_RECURSE
  "libreversi_netcodec.a"
)
