#pragma once
// One running instance per user and display. A program started while another instance runs
// hands its files to that instance and exits; the running one gets them as a refs message.
//
// The link is a Unix stream socket in the user's runtime directory ($XDG_RUNTIME_DIR, else a
// private 0700 directory /tmp/dolmets-<uid>), named for the display, mode 0600. Both ends check
// that the peer runs as the same user. A socket left behind by an instance that died is seen
// as stale (nobody accepts on it) and replaced.
//
// Wire form, client to server: the absolute paths, each ended by a zero byte, then one more
// zero byte; the server answers one byte once it has handled them (1: posted, 0: refused).
//
// The server trusts no client: each request must arrive whole within a second and within a
// size limit, clients are served side by side (a slow one holds up nobody), a request that is
// not of the form above opens nothing, and only paths of regular files are passed on. A
// launch that cannot hand over within two seconds says why on standard error and runs alone.

#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"

#include <string>
#include <vector>

class InstanceLink {
public:
    enum class Role { kPrimary, kHandedOver, kFailed };

    InstanceLink() = default;
    ~InstanceLink(); // stops listening and removes the socket
    InstanceLink(const InstanceLink&) = delete;
    InstanceLink& operator=(const InstanceLink&) = delete;

    // The socket's path for this user and display; empty when no private directory can be had.
    static std::string SocketPath();

    // Becomes the primary instance (bound, not yet listening), or hands paths to the running
    // one. kFailed when neither works; the caller then runs on its own.
    Role Claim(const std::vector<std::string>& paths);
    // Serves hand-overs on a thread of its own: each arrives at target as B_REFS_RECEIVED with
    // "refs" (or MSG_NEW_WINDOW when it named no file). Only after Claim answered kPrimary.
    status_t Listen(BMessenger target);

    // How long a request may take to arrive, and how long a launch tries to hand over.
    static constexpr bigtime_t kRequestDeadline = 1000000;
    static constexpr bigtime_t kHandOverDeadline = 2000000;
    static constexpr size_t kMaxRequest = 1 << 20;
    static constexpr size_t kMaxClients = 16; // at once; more are turned away

private:
    struct Client {
        int fd = -1;
        std::string request;
        bigtime_t deadline = 0;
    };

    static int32 serve_entry(void* link);
    void Serve();
    void Accept(std::vector<Client>& clients);
    // Reads what the client has sent; false when it is done with (answered or dropped).
    bool Read(Client& client);
    // Posts a complete request; false when it is not well formed or names nothing usable.
    bool Handle(const std::string& request);
    // B_OK, or why the paths could not be handed over by the deadline.
    status_t HandOver(int fd, const std::vector<std::string>& paths, bigtime_t deadline);

    std::string path_;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    thread_id thread_ = -1;
    BMessenger target_;
};
