/*
 * Lets a later launch pass its files to the instance already running for the same user and
 * display, over a Unix socket. Claim either binds the socket and becomes primary, or connects and
 * sends the paths through HandOver. A primary then calls Listen, whose thread runs Serve: Accept
 * takes connections, Read gathers a request until it is whole, and Handle turns it into a message
 * to the target. A request is a list of paths, each ended by a zero byte, closed by an empty path;
 * the reply is one byte, 1 for done and 0 for refused.
 */
#include "app/instancelink.h"

#include "app/codes.h"
#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/storage/Entry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A directory only this user can enter: it exists (or is made), belongs to the user, is no link
// and has no permissions for others.
bool private_directory(const std::string& path)
{
    // EEXIST says nothing about what is there, so the lstat below decides in either case, without
    // following a link. Mode 0700 & 077 is 0 and passes; 0750 & 077 is 050 and is refused.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// The display the instance belongs to, as a file-name part.
std::string display_key()
{
    // ":0" becomes "_0". A slash has to go because it would name a subdirectory.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        display = std::getenv("WAYLAND_DISPLAY");
    std::string key = display != nullptr && *display != '\0' ? display : "none";
    for (char& c : key) {
        if (c == '/' || c == ':' || c == ' ')
            c = '_';
    }
    return key;
}

bool peer_is_same_user(int fd)
{
    // The kernel supplies these credentials, so they do not depend on anything the peer sends.
    struct ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

bool make_address(const std::string& path, sockaddr_un* address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

InstanceLink::~InstanceLink()
{
    // The thread must have ended before the descriptors it polls are closed. The byte in the pipe
    // wakes its poll, which may otherwise wait without limit.
    if (thread_ >= 0) {
        const char stop = 0;
        (void)!write(wake_pipe_[1], &stop, 1);
        wait_for_thread(thread_, nullptr);
    }
    for (int fd : wake_pipe_) {
        if (fd >= 0)
            close(fd);
    }
    // Set only in a primary, so a launch that handed over does not remove the running instance's
    // socket.
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

std::string InstanceLink::SocketPath()
{
    // For user 1000 on display ":0" without a usable XDG_RUNTIME_DIR the result is
    // "/tmp/dolmets-1000/dolmets-_0.sock". An empty result makes Claim fail.
    std::string directory;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && private_directory(runtime))
        directory = runtime;
    else if (private_directory("/tmp/dolmets-" + std::to_string(getuid())))
        directory = "/tmp/dolmets-" + std::to_string(getuid());
    else
        return {};
    return directory + "/dolmets-" + display_key() + ".sock";
}

namespace {

// Waits until fd is ready for events or the deadline has passed; false on the deadline.
bool wait_until_ready(int fd, short events, bigtime_t deadline)
{
    for (;;) {
        const bigtime_t left = deadline - system_time();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        // Rounded up to whole milliseconds: with 1 µs left, 0 would make poll return at once and
        // the loop spin. An error or hang-up on fd also counts as ready, and the caller's send or
        // recv then reports it.
        const int n = poll(&p, 1, int((left + 999) / 1000));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Takes the lock file's lock, trying until the deadline.
bool lock_until(int fd, bigtime_t deadline)
{
    // flock has no timeout, so the lock is tried every 10 ms instead of waited for.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || system_time() >= deadline)
            return false;
        snooze(10000);
    }
    return true;
}

const char* hand_over_reason(status_t status)
{
    switch (status) {
    case B_TIMED_OUT:
        return "it did not answer in time";
    case B_NOT_ALLOWED:
        return "it runs as another user";
    case B_BUSY:
        return "another launch holds the link";
    case B_BAD_VALUE:
        return "too many files for one request";
    default:
        return "the connection broke";
    }
}

bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Binding is tried first; an address in use leads to a connection attempt, and a refused
// connection to removing the stale socket and a second round. One deadline covers the lock, the
// connection and the handing over together. On kFailed there is no link and the program runs on
// its own.
InstanceLink::Role InstanceLink::Claim(const std::vector<std::string>& paths)
{
    const std::string path = SocketPath();
    sockaddr_un address;
    if (path.empty() || !make_address(path, &address))
        return Role::kFailed;
    const bigtime_t deadline = system_time() + kHandOverDeadline;

    // Two programs starting at once must not both find the socket stale and replace it.
    const int lock_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0)
        return Role::kFailed;
    if (!lock_until(lock_fd, deadline)) {
        close(lock_fd);
        std::fprintf(stderr, "dolmets: cannot hand over to the running instance (%s); "
                             "running on its own\n", hand_over_reason(B_BUSY));
        return Role::kFailed;
    }

    Role role = Role::kFailed;
    for (int attempt = 0; attempt < 2 && role == Role::kFailed; attempt++) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        const mode_t old_mask = umask(077); // the socket is made 0600
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const int bind_error = errno;
        umask(old_mask);
        // The lock file is still held here. A socket that is bound but not yet listening refuses
        // connections, so another launch would take it for stale and remove it.
        if (bound && chmod(path.c_str(), 0600) == 0 && listen(fd, 8) == 0) {
            listen_fd_ = fd;
            path_ = path;
            role = Role::kPrimary;
            break;
        }
        if (bound || bind_error != EADDRINUSE) {
            close(fd);
            break;
        }
        close(fd);
        // Non-blocking, so that a full queue shows as EAGAIN instead of holding connect up past
        // the deadline.
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (client < 0)
            break;
        int connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // A running instance whose queue is full is waited for, until the deadline.
        while (connected != 0 && errno == EAGAIN && system_time() < deadline) {
            snooze(10000);
            connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        const int connect_error = errno;
        if (connected == 0) {
            const status_t status = HandOver(client, paths, deadline);
            if (status == B_OK)
                role = Role::kHandedOver;
            else
                std::fprintf(stderr, "dolmets: cannot hand over to the running instance (%s); "
                                     "running on its own\n", hand_over_reason(status));
            close(client);
            break;
        }
        close(client);
        if (connect_error == EAGAIN) {
            std::fprintf(stderr, "dolmets: cannot hand over to the running instance (%s); "
                                 "running on its own\n", hand_over_reason(B_TIMED_OUT));
            break;
        }
        struct stat st;
        // Nobody accepts: a stale socket of ours is removed and bound anew.
        if (connect_error != ECONNREFUSED || lstat(path.c_str(), &st) != 0 ||
            !S_ISSOCK(st.st_mode) || st.st_uid != getuid() || unlink(path.c_str()) != 0)
            break;
    }
    // The lock file itself stays: if it were unlinked, one launch could hold the old file while
    // another locks a new one of the same name.
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
    return role;
}

// The paths "/a" and "/b" are sent as "/a", 0, "/b", 0, 0: seven bytes. With no paths the single
// closing zero asks for a new window. Paths must be absolute, since Handle refuses the whole
// request over a relative one.
status_t InstanceLink::HandOver(int fd, const std::vector<std::string>& paths, bigtime_t deadline)
{
    if (!peer_is_same_user(fd))
        return B_NOT_ALLOWED;
    std::string request;
    for (const std::string& path : paths) {
        // An empty path would end the list early, and a zero byte inside a path would split it in
        // two.
        if (path.empty() || path.find('\0') != std::string::npos)
            continue;
        request += path;
        request += '\0';
    }
    request += '\0';
    if (request.size() > kMaxRequest)
        return B_BAD_VALUE;
    for (size_t sent = 0; sent < request.size();) {
        if (!wait_until_ready(fd, POLLOUT, deadline))
            return B_TIMED_OUT;
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return B_IO_ERROR;
        sent += size_t(n);
    }
    for (;;) {
        if (!wait_until_ready(fd, POLLIN, deadline))
            return B_TIMED_OUT;
        char answer = 0;
        const ssize_t n = recv(fd, &answer, 1, 0);
        if (n == 1 && answer == 0)
            std::fprintf(stderr, "dolmets: the running instance opened none of the files (each "
                                 "must be a regular file)\n");
        // A refusal counts as handed over too: the running instance did answer. Only a connection
        // closed without an answer falls through to B_IO_ERROR.
        if (n == 1)
            return B_OK;
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return B_IO_ERROR;
    }
}

status_t InstanceLink::Listen(BMessenger target)
{
    if (listen_fd_ < 0 || thread_ >= 0)
        return B_NO_INIT;
    if (pipe2(wake_pipe_, O_CLOEXEC) != 0)
        return B_ERROR;
    // Accepting goes on until no connection waits; it must never block the loop.
    if (fcntl(listen_fd_, F_SETFL, fcntl(listen_fd_, F_GETFL) | O_NONBLOCK) != 0)
        return B_ERROR;
    // Set before the thread exists, because Handle reads it there without a lock.
    target_ = target;
    thread_ = spawn_thread(serve_entry, "instance link", B_NORMAL_PRIORITY, this);
    if (thread_ < 0)
        return thread_;
    return resume_thread(thread_);
}

int32 InstanceLink::serve_entry(void* link)
{
    static_cast<InstanceLink*>(link)->Serve();
    return 0;
}

void InstanceLink::Serve()
{
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        bigtime_t next_deadline = B_INFINITE_TIMEOUT;
        for (const Client& client : clients) {
            fds.push_back({client.fd, POLLIN, 0});
            next_deadline = std::min(next_deadline, client.deadline);
        }
        int timeout = -1;
        // Without clients the wait is unlimited. Otherwise it lasts until the nearest deadline,
        // rounded up to a millisecond so the loop does not spin just before it, and is 0 when that
        // has passed.
        if (!clients.empty())
            timeout = int(std::max<bigtime_t>(next_deadline - system_time() + 999, 0) / 1000);
        if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0)
            break;
        // Clients first: the indices of fds match clients as they were before accepting.
        const bigtime_t now = system_time();
        std::vector<Client> going_on;
        for (size_t i = 0; i < clients.size(); i++) {
            Client& client = clients[i];
            const bool ready = fds[i + 2].revents != 0;
            if (now >= client.deadline || (ready && !Read(client)))
                close(client.fd); // incomplete by its deadline, or answered: done with
            else
                going_on.push_back(client);
        }
        clients = std::move(going_on);
        if ((fds[0].revents & POLLIN) != 0)
            Accept(clients);
    }
    for (const Client& client : clients)
        close(client.fd);
}

void InstanceLink::Accept(std::vector<Client>& clients)
{
    for (;;) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Connections that are turned away are still accepted and closed; left in the queue, they
        // would make poll report the listener ready again at once.
        if (!peer_is_same_user(fd) || clients.size() >= kMaxClients) {
            close(fd);
            continue;
        }
        clients.push_back({fd, {}, system_time() + kRequestDeadline});
    }
}

// True keeps the client for another round of Serve, false has it closed. The request gathered so
// far stays in the client between calls.
bool InstanceLink::Read(Client& client)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true; // more later, until the deadline
        if (n <= 0)
            return false; // gone before its request was whole
        // Starts one byte back, because the closing pair of zeros may be split over two reads:
        // after "/a", 0 (three bytes) a lone 0 arrives, searched is 2, and the pair is found at 2.
        const size_t searched = client.request.empty() ? 0 : client.request.size() - 1;
        client.request.append(buffer, size_t(n));
        if (client.request.size() > kMaxRequest)
            return false;
        // The list ends with an empty path: a zero byte first or right after another one.
        const std::string& request = client.request;
        const size_t end =
            request[0] == '\0' ? 0 : request.find(std::string_view("\0\0", 2), searched);
        if (end == std::string::npos)
            continue;
        // For "/a", 0, 0 end is 2 and size is 4; an empty list is one byte. Bytes after the end
        // make the sizes differ, and the request is answered 0 without reaching Handle.
        const size_t size = end == 0 ? 1 : end + 2;
        const char answer = request.size() == size && Handle(request.substr(0, size)) ? 1 : 0;
        send(client.fd, &answer, 1, MSG_NOSIGNAL);
        return false;
    }
}

// Relies on Read having found the closing empty path, which stops the loop. A relative or overlong
// path rejects everything, and nothing has been sent by then; a path that is no regular file is
// merely left out, so the others still open.
bool InstanceLink::Handle(const std::string& request)
{
    BMessage refs(B_REFS_RECEIVED);
    size_t start = 0;
    bool named = false;
    while (request[start] != '\0') {
        const size_t end = request.find('\0', start);
        const std::string path = request.substr(start, end - start);
        start = end + 1;
        if (path[0] != '/' || path.size() >= PATH_MAX)
            return false; // not what a launch sends
        named = true;
        BEntry entry(path.c_str());
        entry_ref ref;
        if (is_regular_file(path) && entry.GetRef(&ref) == B_OK)
            refs.AddRef(kFieldRefs, &ref);
    }
    if (refs.HasRef(kFieldRefs))
        target_.SendMessage(&refs);
    else if (!named)
        target_.SendMessage(MSG_NEW_WINDOW);
    else
        return false; // none of the files could be opened
    return true;
}
