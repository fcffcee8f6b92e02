/* Preloaded into a headless run (the player's or the replay's) to note when its first frame is
 * presented: the wall clock at the return of the first glFlush, written to the file that
 * FIRST_PRESENT_FILE names. A headless run presents each frame with glFlush, and both the player
 * and eglretrace look the entry point up at run time (dlsym on libGLESv2, or eglGetProcAddress),
 * so the look-ups are wrapped, not the library: the answer for "glFlush" is the clocked wrapper.
 *
 *   cc -O2 -shared -fPIC -o first_present_clock.so first_present_clock.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void* (*LookupFn)(void*, const char*);
typedef void* (*ProcAddressFn)(const char*);
typedef void (*FlushFn)(void);

static LookupFn s_RealDlsym;
static ProcAddressFn s_RealGetProcAddress;
static FlushFn s_RealFlush;
static int s_Noted;

static LookupFn RealDlsym(void)
{
    /* dlsym itself is wrapped below: the real one comes from its versioned name. */
    if (!s_RealDlsym)
        s_RealDlsym = (LookupFn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (!s_RealDlsym)
        s_RealDlsym = (LookupFn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    return s_RealDlsym;
}

static void NoteFirstPresent(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* path = getenv("FIRST_PRESENT_FILE");
    if (!path)
        return;
    char text[64];
    int length = snprintf(text, sizeof text, "%lld.%06ld\n", (long long)now.tv_sec, now.tv_nsec / 1000);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, text, (size_t)length) != length)
        unlink(path);
    close(fd);
}

static void ClockedFlush(void)
{
    s_RealFlush();
    if (!__atomic_exchange_n(&s_Noted, 1, __ATOMIC_ACQ_REL))
        NoteFirstPresent();
}

static void* Clocked(const char* name, void* found)
{
    if (!found || strcmp(name, "glFlush") != 0)
        return found;
    /* Every look-up of glFlush answers the same dispatching entry point: keep the first. */
    if (!s_RealFlush)
        s_RealFlush = (FlushFn)found;
    return (void*)ClockedFlush;
}

void* eglGetProcAddress(const char* name)
{
    if (!s_RealGetProcAddress)
    {
        LookupFn lookup = RealDlsym();
        s_RealGetProcAddress = lookup ? (ProcAddressFn)lookup(RTLD_NEXT, "eglGetProcAddress") : NULL;
    }
    return s_RealGetProcAddress && name ? Clocked(name, s_RealGetProcAddress(name)) : NULL;
}

void* dlsym(void* handle, const char* name)
{
    LookupFn lookup = RealDlsym();
    void* found = lookup ? lookup(handle, name) : NULL;
    if (!found)
        return NULL;
    if (strcmp(name, "eglGetProcAddress") == 0)
    {
        if (!s_RealGetProcAddress)
            s_RealGetProcAddress = (ProcAddressFn)found;
        return (void*)eglGetProcAddress;
    }
    return Clocked(name, found);
}
