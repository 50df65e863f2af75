/* Presses a window's close button the way a window manager does: sends the window a
 * WM_PROTOCOLS ClientMessage carrying WM_DELETE_WINDOW. Usage: e2e-close WINDOW-ID */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const Window w = (Window)strtoul(argv[1], NULL, 0);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);

    /* A window that does not list WM_DELETE_WINDOW gets killed by a window manager instead. */
    Atom* list = NULL;
    int n = 0, listed = 0;
    if (XGetWMProtocols(d, w, &list, &n)) {
        for (int i = 0; i < n; ++i)
            listed |= list[i] == del;
        XFree(list);
    }
    if (!listed) {
        fprintf(stderr, "%s: window %lu does not take WM_DELETE_WINDOW\n", argv[0], (unsigned long)w);
        XCloseDisplay(d);
        return 1;
    }

    XEvent ev = {0};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)del;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
