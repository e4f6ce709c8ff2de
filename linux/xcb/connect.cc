#include "connect.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quorvel::xcb {
namespace {

// Attempts still waiting on the server after their caller left, at most.
constexpr int kMostAbandoned = 2;
std::atomic<int> abandoned{0};

// What the helper thread and the caller share.
struct Attempt {
  std::mutex mutex;  // the fields below
  std::condition_variable done;
  bool finished = false;
  bool gaveUp = false;
  xcb_connection_t* connection = nullptr;
  int screen = 0;
};

// The helper thread: connects, then hands the connection over, or closes it
// when its caller has gone.
void* RunAttempt(void* argument) {
  const std::shared_ptr<Attempt> attempt = *static_cast<std::shared_ptr<Attempt>*>(argument);
  delete static_cast<std::shared_ptr<Attempt>*>(argument);
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  std::lock_guard<std::mutex> lock(attempt->mutex);
  attempt->finished = true;
  if (attempt->gaveUp) {
    xcb_disconnect(connection);
    abandoned.fetch_sub(1);
    return nullptr;
  }
  attempt->connection = connection;
  attempt->screen = screen;
  attempt->done.notify_all();
  return nullptr;
}

xcb_window_t RootOf(xcb_connection_t* connection, int screenNumber) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

xcb_connection_t* ConnectBefore(Clock::time_point deadline, xcb_window_t* root) {
  *root = XCB_WINDOW_NONE;
  if (abandoned.load() >= kMostAbandoned) return nullptr;
  auto attempt = std::make_shared<Attempt>();
  // pthread_create, not std::thread: a thread that cannot be had is a
  // failed connection here, not an exception in a build without them.
  auto* shared = new std::shared_ptr<Attempt>(attempt);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, RunAttempt, shared) != 0) {
    delete shared;
    return nullptr;
  }
  pthread_detach(thread);

  std::unique_lock<std::mutex> lock(attempt->mutex);
  if (!attempt->done.wait_until(lock, deadline, [&] { return attempt->finished; })) {
    attempt->gaveUp = true;
    abandoned.fetch_add(1);
    return nullptr;
  }
  xcb_connection_t* connection = attempt->connection;
  lock.unlock();
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  *root = RootOf(connection, attempt->screen);
  if (*root == XCB_WINDOW_NONE) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return connection;
}

}  // namespace quorvel::xcb
