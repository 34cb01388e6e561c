// kelvara: the host runner. A second launch hands its command line to the running
// instance, which brings its window forward, and then ends.
#include "runner/my_application.h"

int main(int argc, char** argv) {
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  if (my_application_startup_failed(app)) status = 1;
  g_object_unref(app);
  return status;
}
