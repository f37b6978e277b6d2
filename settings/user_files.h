#pragma once

#include <string>

// Which folders and files of a Unix system are the user's alone: the one rule that the settings
// store and the one-copy lock both follow before they read, make or take anything. Whatever
// another user can change on the way to a file can be turned against its user (a link planted
// where the store is looked for rewrites a file of the user's), so neither trusts it. "The
// user" is the effective user of this process; root counts as trusted beside it, as it owns
// the folders every path starts in.
namespace settings::userfiles {

// An absolute path from the environment, or "": the XDG rules make a relative one invalid.
std::string FromEnvironment(const char *name);

// Whether HOME names a folder whose owner is not the user this program runs as, as when root
// is started with a user's HOME (sudo -E): such a home is another user's, and nothing of this
// run may be made, kept or locked in it.
bool IsHomeOfAnotherUser();

// Whether HOME names a folder that is not there (a service account's /nonexistent, a mistake):
// a home is made by whoever makes the account, so this program makes none, nor anything in it.
bool IsHomeMissing();

// Whether the path is reached only through folders that belong to the user or to root and that
// nobody else can write, or that others can write but whose sticky bit guards the entry on the
// way because that entry is the user's or root's. Links are followed, each judged in the folder
// it lies in. What does not exist yet is not judged, nor is the last entry itself.
bool IsReachedSafely(const std::string &path);

// Makes the folders of the path that are missing, each with mode 0700 as the XDG rules ask of
// a base folder, where the path is reached safely and the nearest folder that exists is the
// user's or root's and no other user may change it (unless its sticky bit guards what the user
// makes there): a folder of the user's is never made inside another user's, nor where it would
// not be trusted once made. A missing HOME, or a folder above it, is never made.
bool MakeFolders(const std::string &path);

// The program's own folder at the path: made where it is missing (as MakeFolders does), and
// tightened to 0700 when it is the user's with a looser mode, as after a copy of the home that
// kept no modes. An open descriptor, or -1 where the path leads to no folder of the user's.
int OpenOwnFolder(const std::string &path);

// A folder that must already be private (the session's runtime folder, say): the user's, closed
// to everyone else, reached safely. An open descriptor, or -1.
int OpenPrivateFolder(const std::string &path);

} // namespace settings::userfiles
