#include "Korvane/support/JobThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <stdexcept>

namespace korvane {

std::string exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

JobThread::JobThread(const QString& name, const char* kind)
    : worker_(std::make_unique<QObject>()), dispatcher_(std::make_unique<QObject>()) {
    if (QCoreApplication::instance() == nullptr) {
        throw std::logic_error(std::string("A ") + kind + " thread needs the application object.");
    }
    thread_.setObjectName(name);
    worker_->moveToThread(&thread_);
    thread_.start();
}

JobThread::~JobThread() {
    thread_.quit();
    thread_.wait();
    // The worker belongs to the finished thread; deleting it here is safe now that its
    // event loop has ended. Calls queued for the dispatcher die with it.
    worker_.reset();
    dispatcher_.reset();
}

void JobThread::post(std::function<void()> work) {
    QMetaObject::invokeMethod(worker_.get(), std::move(work), Qt::QueuedConnection);
}

void JobThread::deliver(std::function<void()> callback) {
    QMetaObject::invokeMethod(dispatcher_.get(), std::move(callback), Qt::QueuedConnection);
}

}  // namespace korvane
