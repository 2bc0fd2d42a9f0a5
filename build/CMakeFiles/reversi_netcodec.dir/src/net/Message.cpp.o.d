CMakeFiles/reversi_netcodec.dir/src/net/Message.cpp.o: \
 /work/main/src/net/Message.cpp /usr/include/stdc-predef.h
