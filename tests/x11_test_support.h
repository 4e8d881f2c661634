#pragma once

// What the tests on a real X display ask the window manager.

#include "plugins/x11/x11_connection.h"

#include <cstdint>
#include <cstring>

namespace x11_test {

// The window the window manager names active on the root window, or 0.
inline uint32_t activeWindow(xcb_connection_t *connection)
{
    using plugins_x11::owned;
    const char *name = "_NET_ACTIVE_WINDOW";
    const auto atom = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    if (!atom)
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

} // namespace x11_test
