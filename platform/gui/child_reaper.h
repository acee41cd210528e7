// The end of the programs we start. Exhibit programs, the book viewer, the desktop's opener
// and the program Start Over starts run as direct children of ours, each in a session of its
// own, and live on as long as they like. When one ends, we collect its status here, from the
// event loop, so that no ended program is left as a zombie and nothing waits on a running one.
//
// Only the children handed over here are waited for, each by its own pid: children that
// QProcess or the engine's printer pipe start are theirs to wait for, and a wait for any child
// would take their status away. A pidfd tells the event loop when a child has ended; where the
// kernel has none, the children are polled every kReaperPollMs.
#pragma once

#include <sys/types.h>

namespace platform::gui {

inline constexpr int kReaperPollMs = 500;

// Collects the status of the child `pid` once it has ended, without blocking: at once when it
// has ended already, else from the event loop of the QCoreApplication when it ends. Requires
// `pid` to be a child of this process that no other code waits for. Without an application
// object, the child is tried again at the next call.
void ReapWhenEnded(pid_t pid);

// The number of children handed over whose end has not been collected yet.
int UnreapedChildren();

}  // namespace platform::gui
