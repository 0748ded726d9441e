// The rules file "friend-rules.txt" beside the friends file: the friends' rules (FriendRules),
// one a line.
#pragma once

#include <QDir>

class FriendRules;

namespace RulesFile {

inline constexpr char16_t FileName[] = u"friend-rules.txt";

// The rules in the file, none when there is no file. Throws TavikError naming the file when it
// cannot be read or does not hold rules (bytes that are not UTF-8, a line that is not a rule).
FriendRules read(const QDir& dir);

// Replaces the file with every rule; a failure leaves the old file whole. Throws TavikError.
void write(const FriendRules& rules, const QDir& dir);

} // namespace RulesFile
