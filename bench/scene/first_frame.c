/* first_frame COMMAND...: starts the command and waits until the X screen's
   middle row is mostly not black, that is until the program has shown its
   first lit frame.  With FIRST_FRAME_ON_WHITE=1 (a white root window) it
   waits for the row to be mostly not white instead: the first frame of any
   colour, black included.  Prints "PID MILLISECONDS" (-1 ms when nothing showed within
   ten seconds) and leaves the program running, its output thrown away. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  Window root = DefaultRootWindow(d);
  int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  const char* white = getenv("FIRST_FRAME_ON_WHITE");
  int onWhite = white && white[0] == '1';
  double start = Now();
  pid_t pid = fork();
  if (pid == 0) {
    /* The program's output must not hold the caller's pipe open. */
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double ms = -1;
  while (Now() - start < 10) {
    XImage* im = XGetImage(d, root, 0, h / 2, w, 1, AllPlanes, ZPixmap);
    int lit = 0;
    for (int x = 0; im && x < w; ++x) {
      unsigned long p = XGetPixel(im, x, 0);
      if (onWhite ? (((p >> 16) & 0xFF) < 240 || ((p >> 8) & 0xFF) < 240 || (p & 0xFF) < 240)
                  : (((p >> 16) & 0xFF) > 16 || ((p >> 8) & 0xFF) > 16 || (p & 0xFF) > 16))
        ++lit;
    }
    if (im) XDestroyImage(im);
    if (2 * lit >= w) {
      ms = (Now() - start) * 1000;
      break;
    }
    usleep(500);
  }
  printf("%d %.1f\n", (int)pid, ms);
  return 0;
}
