// Preloaded into a measured program: counts the main thread's blocking polls (those with a
// timeout other than zero, as the GLib main loop makes them when it goes to sleep) into the
// 8-byte file named by KELVARA_WAKEUP_COUNTER, which the probe reads from outside.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

uint64_t* gCounter = nullptr;
pid_t gMainThread = 0;

__attribute__((constructor)) void openCounter() {
  const char* path = std::getenv("KELVARA_WAKEUP_COUNTER");
  // The program's own children are not measured.
  unsetenv("LD_PRELOAD");
  if (!path) return;
  const int fd = open(path, O_RDWR);
  unsetenv("KELVARA_WAKEUP_COUNTER");
  if (fd < 0) return;
  void* mapped = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return;
  gCounter = static_cast<uint64_t*>(mapped);
  gMainThread = getpid();
}

}  // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  using Poll = int (*)(struct pollfd*, nfds_t, int);
  static const Poll systemPoll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
  if (gCounter && timeout != 0 && gettid() == gMainThread) __atomic_add_fetch(gCounter, 1, __ATOMIC_RELAXED);
  return systemPoll(fds, count, timeout);
}
