// Linked into an instrumented launcher (-finstrument-functions) by scripts/code-order.sh: notes
// each function the first time it runs, as an offset from the start of the executable, in the
// order of those first calls, and writes the list every second to $KIVO_CODE_ORDER_OUT.<pid>.
#define _GNU_SOURCE
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define UNTRACED __attribute__((no_instrument_function))
#define SLOTS (1u << 21)

extern char __executable_start;

static _Atomic uintptr_t seen[SLOTS];
static uintptr_t firstCalls[SLOTS];
static _Atomic unsigned called;

UNTRACED void __cyg_profile_func_enter(void* function, void* caller) {
  (void)caller;
  uintptr_t address = (uintptr_t)function;
  unsigned slot = (unsigned)((address >> 4) * 2654435761u) & (SLOTS - 1);
  for (;;) {
    uintptr_t held = atomic_load_explicit(&seen[slot], memory_order_relaxed);
    if (held == address) return;
    if (held == 0) {
      if (atomic_compare_exchange_strong(&seen[slot], &held, address)) {
        unsigned index = atomic_fetch_add(&called, 1);
        if (index < SLOTS) firstCalls[index] = address - (uintptr_t)&__executable_start;
        return;
      }
      if (held == address) return;
    }
    slot = (slot + 1) & (SLOTS - 1);
  }
}

UNTRACED void __cyg_profile_func_exit(void* function, void* caller) {
  (void)function;
  (void)caller;
}

UNTRACED static void* writeEverySecond(void* unused) {
  (void)unused;
  const char* out = getenv("KIVO_CODE_ORDER_OUT");
  if (!out) return NULL;
  char path[4096], temporary[4096];
  snprintf(path, sizeof path, "%s.%d", out, (int)getpid());
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  for (;;) {
    sleep(1);
    FILE* file = fopen(temporary, "w");
    if (!file) continue;
    unsigned count = atomic_load(&called);
    for (unsigned i = 0; i < count && i < SLOTS; ++i) fprintf(file, "%lx\n", (unsigned long)firstCalls[i]);
    fclose(file);
    rename(temporary, path);
  }
}

UNTRACED __attribute__((constructor)) static void startWriting(void) {
  pthread_t writer;
  if (pthread_create(&writer, NULL, writeEverySecond, NULL) == 0) pthread_detach(writer);
}
