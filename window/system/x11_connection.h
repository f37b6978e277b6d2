#pragma once

// What every X11 file here needs of the server: Qt's own connection, atoms by name and a
// window's properties. Only files built with libxcb include it.

#include <QByteArray>

#include <xcb/xcb.h>

namespace window::x11 {

// Qt's connection to the X server, or nothing where Qt talks to another window system.
xcb_connection_t *Connection();

// The atom of that name, made if the server has none yet; XCB_ATOM_NONE should the server not
// answer.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name);

// A window's property, of the given type (or of any), or nothing.
QByteArray Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);

} // namespace window::x11
