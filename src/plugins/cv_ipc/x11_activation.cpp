/*
 * Finds the windows of a process on the X server and asks the window manager to bring them
 * forward. runningApplication walks the manager's stacking list, keeps the windows that name the
 * wanted process id and stores them in the object; activate then sends one request per stored
 * window, so the lookup has to come first on the same object. Missing replies, properties or atoms
 * end in an empty list, nothing or false.
 */
#include "plugins/cv_ipc/x11_activation.h"

#include "plugins/x11/x11_connection.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace cv_ipc {

namespace {

using plugins_x11::owned;
using plugins_x11::x11Connection;

// Asks for an existing atom without creating it, so XCB_ATOM_NONE means that the server does not
// know the name or that the request failed.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_NONE);
}

// A list of 32-bit values of a root property (windows or atoms).
std::vector<uint32_t> rootList(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t property,
                               xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return {};
    // Far more than any desktop's window list; a longer one is cut, never read past.
    constexpr uint32_t maxLongs = 65536;
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, type, 0, maxLongs), nullptr));
    // An absent property comes back with type none, and reading another format as 32-bit values
    // would misread it.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<uint32_t>(values, values + count);
}

} // namespace

std::optional<ActivationPlatform::Application> X11Activation::runningApplication(qint32 pid)
{
    // Cleared before the early returns, so a failed lookup leaves activate nothing to send.
    m_windows.clear();
    m_pid = pid;
    xcb_connection_t *connection = x11Connection();
    // A negative pid is refused here because the comparison below is unsigned: -1 would match an
    // owner of 4294967295.
    if (!connection || pid <= 0)
        return std::nullopt;
    const xcb_window_t root = rootWindow(connection);
    if (root == XCB_NONE)
        return std::nullopt;
    const std::vector<uint32_t> stacking =
        rootList(connection, root, atom(connection, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (stacking.empty())
        return std::nullopt;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    if (pidAtom == XCB_ATOM_NONE)
        return std::nullopt;
    // All requests first, then the replies: one round trip for the whole list.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(stacking.size());
    for (const uint32_t window : stacking)
        cookies.push_back(xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    for (size_t i = 0; i < stacking.size(); ++i) {
        const auto reply = owned(xcb_get_property_reply(connection, cookies[i], nullptr));
        // A window may have closed since the list was read, or may carry no pid; it is passed over
        // and the rest still count.
        if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32
            || xcb_get_property_value_length(reply.get()) < 4)
            continue;
        const uint32_t owner = *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        if (owner == uint32_t(pid))
            m_windows.append(stacking[i]);
    }
    if (m_windows.isEmpty())
        return std::nullopt;
    return Application(uint32_t(pid));
}

bool X11Activation::activate(Application application)
{
    // Accepts just the number that the last successful lookup on this object returned.
    if (application != Application(uint32_t(m_pid)) || m_windows.isEmpty())
        return false;
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const xcb_window_t root = rootWindow(connection);
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (root == XCB_NONE || active == XCB_ATOM_NONE)
        return false;
    const std::vector<uint32_t> supported =
        rootList(connection, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    // The server accepts the event even when no manager acts on it, so support is checked first;
    // otherwise the result could claim success for nothing.
    if (std::find(supported.begin(), supported.end(), active) == supported.end())
        return false;
    bool sent = true;
    for (const uint32_t window : m_windows) {
        xcb_client_message_event_t event;
        // The struct goes out as raw bytes, so the unused data words must be zero.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = active;
        event.data.data32[0] = 2; // the request comes from a pager-like tool acting for the user
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = XCB_NONE;
        // The event names the window but goes to the root, where the two substructure masks
        // deliver it to the window manager.
        const xcb_void_cookie_t cookie = xcb_send_event_checked(
            connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char *>(&event));
        // One refused event makes the result false, but the remaining windows are still asked.
        // True means that the server took the events, not that the windows have moved.
        if (const auto error = owned(xcb_request_check(connection, cookie)))
            sent = false;
    }
    xcb_flush(connection);
    return sent;
}

} // namespace cv_ipc
