/*
 * Only builds the JobThread that every run() call is forwarded to.
 */
#include "Korvane/support/WorkerThread.h"

namespace korvane {

WorkerThread::WorkerThread(const QString& name) : jobs_(name, "worker") {}

}  // namespace korvane
