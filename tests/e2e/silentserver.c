/* A sound server that takes connections and never answers: listens on the Unix socket named by
 * its argument (the kernel completes every connection from the queue) and sleeps until it is
 * ended. A client that waits for the server's first reply waits for ever. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
        return 2;
    }
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (strlen(argv[1]) >= sizeof addr.sun_path) {
        fprintf(stderr, "silentserver: socket name too long\n");
        return 2;
    }
    strcpy(addr.sun_path, argv[1]);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 64) != 0) {
        perror("silentserver");
        return 1;
    }
    for (;;)
        pause();
}
