#pragma once
#include "db_error.h"
#include <firebird/Interface.h>

// Access to the Firebird client library's master interface and the status
// handling shared by the database, query and services wrappers.
namespace fb::client {

Firebird::IMaster *master();
Firebird::IUtil *util();
Firebird::IProvider *provider();

// Status wrapper that throws on error; convert with rethrow() into DbError.
using Status = Firebird::ThrowStatusWrapper;

// Turns a FbException (or any error vector) into our DbError with the
// formatted server text.
[[noreturn]] void rethrow(const Firebird::FbException &e);
DbError toError(const Firebird::IStatus *status);

// A status object owned for the duration of one call site.
class OwnedStatus {
  public:
    OwnedStatus();
    ~OwnedStatus();
    OwnedStatus(const OwnedStatus &) = delete;
    OwnedStatus &operator=(const OwnedStatus &) = delete;
    Status &get() { return wrapper_; }
    operator Status *() { return &wrapper_; }

  private:
    Firebird::IStatus *status_;
    Status wrapper_;
};

} // namespace fb::client
