#include "app/instancelink.h"

#include "app/codes.h"
#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/storage/Entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxRequest = 1 << 20; // a hand-over longer than this is refused

// A directory only this user can enter: it exists (or is made), belongs to the user, is no link
// and has no permissions for others.
bool private_directory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// The display the instance belongs to, as a file-name part.
std::string display_key()
{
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

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

InstanceLink::~InstanceLink()
{
    if (thread_ >= 0) {
        const char stop = 0;
        (void)!write(wake_pipe_[1], &stop, 1);
        wait_for_thread(thread_, nullptr);
    }
    for (int fd : wake_pipe_) {
        if (fd >= 0)
            close(fd);
    }
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

std::string InstanceLink::SocketPath()
{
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

InstanceLink::Role InstanceLink::Claim(const std::vector<std::string>& paths)
{
    const std::string path = SocketPath();
    sockaddr_un address;
    if (path.empty() || !make_address(path, &address))
        return Role::kFailed;

    // Two programs starting at once must not both find the socket stale and replace it.
    const int lock_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0)
        return Role::kFailed;
    flock(lock_fd, LOCK_EX);

    Role role = Role::kFailed;
    for (int attempt = 0; attempt < 2 && role == Role::kFailed; attempt++) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        const mode_t old_mask = umask(077); // the socket is made 0600
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const int bind_error = errno;
        umask(old_mask);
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
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0)
            break;
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            if (HandOver(client, paths))
                role = Role::kHandedOver;
            close(client);
            break;
        }
        const int connect_error = errno;
        close(client);
        struct stat st;
        // Nobody accepts: a stale socket of ours is removed and bound anew.
        if (connect_error != ECONNREFUSED || lstat(path.c_str(), &st) != 0 ||
            !S_ISSOCK(st.st_mode) || st.st_uid != getuid() || unlink(path.c_str()) != 0)
            break;
    }
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
    return role;
}

bool InstanceLink::HandOver(int fd, const std::vector<std::string>& paths)
{
    if (!peer_is_same_user(fd))
        return false;
    // A running instance that does not answer in time is given up on: this one runs alone.
    const timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string request;
    for (const std::string& path : paths) {
        if (path.empty() || path.find('\0') != std::string::npos)
            continue;
        request += path;
        request += '\0';
    }
    request += '\0';
    if (!write_all(fd, request.data(), request.size()))
        return false;
    char answer = 0;
    ssize_t n;
    do {
        n = recv(fd, &answer, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

status_t InstanceLink::Listen(BMessenger target)
{
    if (listen_fd_ < 0 || thread_ >= 0)
        return B_NO_INIT;
    if (pipe2(wake_pipe_, O_CLOEXEC) != 0)
        return B_ERROR;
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
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ServeClient(client);
        close(client);
    }
}

void InstanceLink::ServeClient(int client)
{
    if (!peer_is_same_user(client))
        return;
    // A client that stops sending must not hold the link for long.
    const timeval timeout{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[4096];
    while (request.size() < kMaxRequest) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the request is incomplete
        request.append(buffer, size_t(n));
        // The list ends with an empty path: a zero byte first or right after another one.
        const size_t size = request.size();
        if (request.back() == '\0' && (size == 1 || request[size - 2] == '\0'))
            break;
    }
    if (request.size() >= kMaxRequest)
        return;

    BMessage refs(B_REFS_RECEIVED);
    size_t start = 0;
    while (start < request.size() && request[start] != '\0') {
        const size_t end = request.find('\0', start);
        const std::string path = request.substr(start, end - start);
        start = end + 1;
        BEntry entry(path.c_str());
        entry_ref ref;
        if (path[0] == '/' && entry.GetRef(&ref) == B_OK)
            refs.AddRef(kFieldRefs, &ref);
    }
    if (refs.HasRef(kFieldRefs))
        target_.SendMessage(&refs);
    else
        target_.SendMessage(MSG_NEW_WINDOW);
    const char done = 1;
    write_all(client, &done, 1);
}
