#include "Korvane/support/ServiceThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <stdexcept>

#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

ServiceThread::ServiceThread(std::unique_ptr<DataService> service)
    : service_(std::move(service)),
      worker_(std::make_unique<QObject>()),
      dispatcher_(std::make_unique<QObject>()) {
    // Without the application object the thread's event loop would not run, and no job would.
    if (QCoreApplication::instance() == nullptr) {
        throw std::logic_error("A data service thread needs the application object.");
    }
    thread_.setObjectName("DataService");
    worker_->moveToThread(&thread_);
    thread_.start();
}

ServiceThread::~ServiceThread() {
    thread_.quit();
    thread_.wait();
    // The worker belongs to the finished thread; deleting it here is safe now that its
    // event loop has ended. Calls queued for the dispatcher die with it.
    worker_.reset();
    dispatcher_.reset();
}

void ServiceThread::post(std::function<void()> work) {
    QMetaObject::invokeMethod(worker_.get(), std::move(work), Qt::QueuedConnection);
}

void ServiceThread::deliver(std::function<void()> callback) {
    QMetaObject::invokeMethod(dispatcher_.get(), std::move(callback), Qt::QueuedConnection);
}

}  // namespace korvane
