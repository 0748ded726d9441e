// Root's rights to pass over file permissions, set aside or taken back for the calling thread
// and the threads it starts meanwhile, so that a test run as root meets a file or folder's
// permissions as a user does. Only where the platform has them (Linux).
#pragma once

enum class DacRights { Write, ReadAndWrite };

// Returns whether the thread's rights were changed.
bool setDacRights(DacRights rights, bool on);
