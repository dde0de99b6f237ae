// Preloaded by scripts/stress --slow-thread-exit: delays every thread-specific-data destructor
// by a random 0..TESSARIN_THREAD_EXIT_DELAY_US microseconds (default 2000). A thread that has
// told its waiters it is done still runs these destructors; delaying them lets the rest of the
// process (its exit handlers above all) run meanwhile, which turns a rare race at thread or
// process end into a frequent one.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

// A destructor gets only the value, not its key, so each wrapped key needs a wrapper of its own.
#define EIGHT(X, n) X(n##0) X(n##1) X(n##2) X(n##3) X(n##4) X(n##5) X(n##6) X(n##7)
#define ALL(X) EIGHT(X, 1) EIGHT(X, 2) EIGHT(X, 3) EIGHT(X, 4) EIGHT(X, 5) EIGHT(X, 6) EIGHT(X, 7) EIGHT(X, 8)

enum { wrappedKeys = 64 };
static void (*destructors[wrappedKeys])(void*);
static int keysWrapped;

static void delay(void)
{
    static int most = -1;
    if (most < 0) {
        const char* value = getenv("TESSARIN_THREAD_EXIT_DELAY_US");
        most = value ? atoi(value) : 2000;
    }
    if (most > 0)
        usleep((useconds_t)(random() % most));
}

// Slot s of the table calls destructors[s]: the names run 10..87, the slots 0..63.
#define SLOT(n) ((n / 10 - 1) * 8 + n % 10)
#define DELAYED(n) static void delayed##n(void* value) { delay(); destructors[SLOT(n)](value); }
ALL(DELAYED)
#define ENTRY(n) delayed##n,
static void (*const delayed[wrappedKeys])(void*) = {ALL(ENTRY)};

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*))
{
    static int (*next)(pthread_key_t*, void (*)(void*));
    if (!next)
        next = (int (*)(pthread_key_t*, void (*)(void*)))dlsym(RTLD_NEXT, "pthread_key_create");
    if (destructor) {
        const int slot = __atomic_fetch_add(&keysWrapped, 1, __ATOMIC_SEQ_CST);
        if (slot < wrappedKeys) {
            destructors[slot] = destructor;
            destructor = delayed[slot];
        }
    }
    return next(key, destructor);
}
