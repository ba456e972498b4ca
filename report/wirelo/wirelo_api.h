#pragma once
// The binary interface of the HTTP library "Wirelo.dll", shared by the library and the program
// that loads it. The order of the virtual operations is the layout both sides rely on: append
// new operations at the end, never reorder.
#include "platform/types.h"

namespace wirelo {

using win::BOOL;
using win::DWORD;
using win::WCHAR;

// StartRequest methods.
inline constexpr int kMethodGet = 0;
inline constexpr int kMethodFormPost = 2;  // the fields, application/x-www-form-urlencoded, UTF-8

// HttpTaskResult::state.
inline constexpr DWORD kStateStarted = 0;
inline constexpr DWORD kStateProgress = 1;
inline constexpr DWORD kStateFinished = 2;  // a 2xx answer arrived; body holds it
inline constexpr DWORD kStateFailed = 3;    // no usable answer; error says why

// HttpTaskResult::error.
inline constexpr DWORD kErrorNone = 0;
inline constexpr DWORD kErrorConnect = 1;  // the host could not be resolved or reached
inline constexpr DWORD kErrorTimeout = 2;
inline constexpr DWORD kErrorHttpStatus = 3;  // an answer outside 2xx; httpStatus holds it
inline constexpr DWORD kErrorTooLarge = 4;    // the body passed the task's limit
inline constexpr DWORD kErrorTransfer = 5;    // the connection broke or the answer was not HTTP
inline constexpr DWORD kErrorCancelled = 6;

// Bodies longer than this fail with kErrorTooLarge (the "maxbody" option changes it).
inline constexpr DWORD kDefaultBodyLimit = 1u << 20;

// The record of one event. Valid only during the call that receives it.
struct HttpTaskResult {
  DWORD size;        // sizeof(HttpTaskResult)
  DWORD state;       // kState*
  DWORD httpStatus;  // 0 when no answer arrived
  DWORD error;       // kError*
  const char* body;  // never null; NUL-terminated; the answer with state kStateFinished, else ""
  DWORD bodyLength;  // bytes before the terminating NUL
};

class IHttpTask;

class IHttpTaskCallback {
 public:
  // Runs on the library's worker thread, never on the thread that started the request.
  virtual void OnTaskEvent(IHttpTask* task, const HttpTaskResult* result) = 0;

 protected:
  ~IHttpTaskCallback() = default;
};

class IHttpTask {
 public:
  // 0. Null stops events: once it returns, no callback of this task runs or will run.
  virtual void SetCallback(IHttpTaskCallback* callback) = 0;
  // 1.
  virtual IHttpTaskCallback* GetCallback() = 0;
  // 2. FALSE at once for a null, empty or malformed URL, a scheme other than http or https, an
  //    unknown method, a request already running or a library that was shut down.
  virtual BOOL StartRequest(int method, const WCHAR* url) = 0;
  // 3. Ends a running request; its callback gets kStateFailed with kErrorCancelled.
  virtual void CancelRequest() = 0;
  // 4. Releases the task (allowed from inside its own callback); no callback runs afterwards.
  virtual void DestroyTask() = 0;
  // 5. An extra request header (ASCII).
  virtual BOOL AddHeaderA(const char* name, const char* value) = 0;
  // 6. One form field for kMethodFormPost; sent in the order added.
  virtual BOOL AddFieldW(const WCHAR* name, const WCHAR* value) = 0;
  // 7. "ungzip" 0/1: ask for compressed answers and expand them (default 0); "gzip" 0: the body
  //    is sent as it is (1 is refused); "timeout" and "connecttimeout": milliseconds;
  //    "maxbody": bytes kept of an answer. FALSE for an unknown name or value.
  virtual BOOL SetOption(const char* name, int value) = 0;

 protected:
  ~IHttpTask() = default;
};

class IHttpTaskFactory {
 public:
  // 0. A new task, or null.
  virtual IHttpTask* CreateTask() = 0;
  // 1. The interface version, kInterfaceVersion.
  virtual DWORD GetVersion() = 0;

 protected:
  ~IHttpTaskFactory() = default;
};

inline constexpr DWORD kInterfaceVersion = 1;

// The exports, looked up by name.
using HttpInitFn = IHttpTaskFactory* (*)();
using HttpUninitFn = void (*)(IHttpTaskFactory*);
inline constexpr const char* kHttpInitExport = "HttpInit";
inline constexpr const char* kHttpUninitExport = "HttpUninit";

}  // namespace wirelo
