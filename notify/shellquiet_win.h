// Which of the Windows shell's notification states ask a program to keep quiet.
#pragma once

// `state` is a QUERY_USER_NOTIFICATION_STATE as SHQueryUserNotificationState gives it.
bool shellAsksForQuiet(int state);
