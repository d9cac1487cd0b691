// Counts the icons that the client PID shows, COUNT times, INTERVAL ms apart, each
// time at one moment: with the X server grabbed (so that no window comes or goes
// meanwhile) it reads the watcher's list of items and then our XEmbed icons that a
// tray shows, and prints "items=N xembed=M" for that moment.
//   velnor_tray_sampler PID COUNT INTERVAL_MS
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, XCB_ATOM_ANY, 0, 64), nullptr);
    std::string value;
    if (r)
        value.assign(static_cast<const char*>(xcb_get_property_value(r)),
                     size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return value;
}

// Our XEmbed icons on screen: the windows named and classed "velnor" that are viewable.
int xembedIcons(xcb_connection_t* c, xcb_window_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return 0;
    int n = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t w = children[i];
        if (property(c, w, XCB_ATOM_WM_NAME) == "velnor" &&
            property(c, w, XCB_ATOM_WM_CLASS) == std::string("velnor\0velnor\0", 14)) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            n += a && a->map_state == XCB_MAP_STATE_VIEWABLE ? 1 : 0;
            std::free(a);
        }
        n += xembedIcons(c, w);
    }
    std::free(tree);
    return n;
}

// The items of the client that the watcher lists now.
int items(const std::string& pid) {
    FILE* p = ::popen("dbus-send --session --print-reply --reply-timeout=2000 "
                      "--dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher "
                      "org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher "
                      "string:RegisteredStatusNotifierItems 2>/dev/null",
                      "r");
    if (!p)
        return -1;
    const std::string ours = "StatusNotifierItem-" + pid + "-";
    char line[512];
    int n = 0;
    while (std::fgets(line, sizeof line, p))
        n += std::strstr(line, ours.c_str()) ? 1 : 0;
    ::pclose(p);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string pid = argv[1];
    const int count = std::atoi(argv[2]);
    const int interval = std::atoi(argv[3]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (int i = 0; i < count; ++i) {
        xcb_grab_server(c);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const int listed = items(pid);
        const int shown = xembedIcons(c, root);
        xcb_ungrab_server(c);
        xcb_flush(c);
        std::printf("items=%d xembed=%d\n", listed, shown);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
    xcb_disconnect(c);
    return 0;
}
