#include "Korvane/support/WorkerThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <stdexcept>

namespace korvane {

WorkerThread::WorkerThread(const QString& name)
    : worker_(std::make_unique<QObject>()), dispatcher_(std::make_unique<QObject>()) {
    if (QCoreApplication::instance() == nullptr) {
        throw std::logic_error("A worker thread needs the application object.");
    }
    thread_.setObjectName(name);
    worker_->moveToThread(&thread_);
    thread_.start();
}

WorkerThread::~WorkerThread() {
    thread_.quit();
    thread_.wait();
    // The worker belongs to the finished thread, so deleting it here is safe; calls queued
    // for the dispatcher die with it.
    worker_.reset();
    dispatcher_.reset();
}

void WorkerThread::post(std::function<void()> work) {
    QMetaObject::invokeMethod(worker_.get(), std::move(work), Qt::QueuedConnection);
}

void WorkerThread::deliver(std::function<void()> callback) {
    QMetaObject::invokeMethod(dispatcher_.get(), std::move(callback), Qt::QueuedConnection);
}

}  // namespace korvane
