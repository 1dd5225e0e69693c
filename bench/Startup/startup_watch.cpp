// Starts a program on the X server of DISPLAY and watches for its first window: the time from
// the start to the window being mapped, and to its first drawing (the first moment its
// contents are no longer the unpainted black of a fresh window), then the process's memory
// (VmHWM, VmRSS, PSS) a moment later. The program is stopped by its PID afterwards.
// Prints: mapped_ms drawn_ms width height vmhwm_kb rss_kb pss_kb
// Usage: startup_watch PROGRAM [ARGS...]
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// XCB returns replies and events as malloc'ed memory that the caller must release with free(), so
// the default delete of unique_ptr would be the wrong match for them.
template <typename T> struct FreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/PID/status or smaps_rollup, in kB; -1 when absent.
long procField(pid_t pid, const char *file, const char *field)
{
    // If the process has gone, the open fails, the first getline() fails with it and the result is
    // -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    // The colon makes the match exact: "Pss:" finds the total in smaps_rollup and not "Pss_Anon:".
    // strtol() skips the padding and stops at the unit, so "VmRSS:    5120 kB" gives 5120.
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 is only_if_exists: the atom is created if nobody has used the name yet, so its id is
    // already valid before the program sets the property.
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads one 32-bit CARDINAL. A window that has gone gives no reply, and one without the property
// gives an empty value; both return -1, which equals no child's PID.
long windowPid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 4)
        return -1;
    return long(*static_cast<uint32_t *>(xcb_get_property_value(r.get())));
}

// Whether any pixel of the window is no longer black.
bool drawn(xcb_connection_t *c, xcb_window_t w, uint16_t width, uint16_t height)
{
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), nullptr));
    // The server refuses the image when the window cannot be read, for instance while it is not
    // viewable. That counts as not drawn yet, and main() asks again.
    if (!r)
        return false;
    const uint8_t *data = xcb_get_image_data(r.get());
    const int length = xcb_get_image_data_length(r.get());
    for (int i = 0; i < length; ++i)
        if (data[i] != 0)
            return true;
    return false;
}

// Asks with SIGTERM, waits up to 100 x 20 ms = 2 s, then kills and waits for good. The child must
// not have been reaped before, since its PID could then belong to another process; main()
// therefore returns without calling this once its own waitpid() has collected the child.
void stop(pid_t child)
{
    ::kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(child, nullptr, WNOHANG) == child)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_watch PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_watch: no X server at DISPLAY\n");
        return 2;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // On the root window this mask reports the mapping of its direct children, the top-level
    // windows.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    // The server handles requests in order, so the reply to this one also shows that the event
    // mask above is in force before the program starts; its first window cannot be missed.
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    xcb_flush(c);

    // Taken before fork(), so the cost of fork and exec is part of both times.
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        // Reached only when exec fails. _Exit() leaves without running the exit handlers or
        // flushing the buffers copied from the parent, which then sees the child end and reports
        // it.
        std::perror("startup_watch: exec");
        std::_Exit(127);
    }

    xcb_window_t window = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    double mapped = -1;
    while (!window && msSince(start) < 20000) {
        // The wait is cut at 20 ms so that the child's exit and the deadline are checked even when
        // no event comes. The result is ignored because events may already sit in XCB's own queue,
        // read along with an earlier reply.
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, 20);
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "startup_watch: %s ended before showing a window\n", argv[1]);
            return 1;
        }
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            // The top bit of response_type marks events sent by another client and is masked off.
            // Once a window is chosen the loop still drains and frees the queue, but takes no
            // second one.
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && !window) {
                const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t *>(e)->window;
                Reply<xcb_get_geometry_reply_t> g(
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
                // Windows of another PID, even of a process the program itself started, and those
                // narrower than 100 pixels are passed over. The time is taken after the round
                // trips for geometry and PID, so it includes them.
                if (windowPid(c, w, pidAtom) == child && g && g->width >= 100) {
                    mapped = msSince(start);
                    window = w;
                    width = g->width;
                    height = g->height;
                }
            }
            std::free(e);
        }
    }
    if (!window) {
        std::fprintf(stderr, "startup_watch: no window of %s within 20 s\n", argv[1]);
        stop(child);
        return 1;
    }
    double painted = -1;
    // Asks again without a pause, so the precision is about one image request. The 20 s still
    // count from the start of the program, not from the mapping.
    while (msSince(start) < 20000) {
        if (drawn(c, window, width, height)) {
            painted = msSince(start);
            break;
        }
    }
    if (painted < 0) {
        std::fprintf(stderr, "startup_watch: the window of %s was never drawn\n", argv[1]);
        stop(child);
        return 1;
    }
    // The memory once the window has settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Read while the child is alive, as these values are no longer there once stop() has reaped
    // it.
    const long hwm = procField(child, "status", "VmHWM");
    const long rss = procField(child, "status", "VmRSS");
    const long pss = procField(child, "smaps_rollup", "Pss");
    stop(child);
    xcb_disconnect(c);
    std::printf("%.3f %.3f %u %u %ld %ld %ld\n", mapped, painted, unsigned(width), unsigned(height),
                hwm, rss, pss);
    // The line is printed even when a memory field is missing (-1), but the exit status is then 1.
    return hwm > 0 && rss > 0 && pss > 0 ? 0 : 1;
}
