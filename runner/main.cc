// kelvara: the host runner. A second launch hands its command line to the running
// instance, which brings its window forward, and then ends.
#include <malloc.h>

#include "runner/my_application.h"

int main(int argc, char** argv) {
  // Blocks of 128 KiB and more (a list's rows) always get pages of their own, which go back
  // to the system when the block is freed. By default the allocator raises this bar after
  // the first such block is freed, and later lists then stay in the heap as holes.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  if (my_application_startup_failed(app)) status = 1;
  g_object_unref(app);
  return status;
}
