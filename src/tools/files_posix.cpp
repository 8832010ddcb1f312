#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/document.h"
#include "files.h"

namespace kecheck {

namespace {

std::string Error() { return std::strerror(errno); }

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string FolderOf(const Path& path) {
    const size_t slash = path.rfind('/');
    return slash == Path::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Path Join(const Path& folder, std::string_view name) {
    return folder.empty() || folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

Path FromUtf8(std::string_view text) { return Path(text); }
std::string Shown(const Path& path) { return path; }

bool IsReadableFolder(const Path& folder, std::string& error) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        error = Error();
        return false;
    }
    closedir(dir);
    return true;
}

ReadStatus ReadDocument(const Path& path, std::string& bytes, unsigned long long& size, std::string& error) {
    // Looked at before it is opened, so that a device is not even opened; and
    // opened without blocking, so that a FIFO put there meanwhile is not
    // waited on.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = Error();
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a file";
        return ReadStatus::NotAFile;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = Error();
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "not a file";
        return ReadStatus::NotAFile;
    }
    size = static_cast<unsigned long long>(st.st_size);
    bytes.assign(static_cast<size_t>(ke::BytesToRead(size)), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Error();
            close(fd);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    close(fd);
    return ReadStatus::Ok;
}

// The mode bits alone would let the runner replace another user's 0644
// document in a folder the runner may write; an editor would not.
std::string WhyNotWritable(const Path& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "the file cannot be looked at (" + Error() + ")";
    if ((st.st_mode & 0222) == 0) return "the file is read-only";
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno != EACCES           ? "the file cannot be written (" + Error() + ")"
               : st.st_uid != geteuid() ? "the file belongs to another user and is not writable for you"
                                        : "the file is not writable for you";
    return {};
}

// Written through: an editor keeps the link and changes the file it leads
// to, and that file is the one the viewer reads.
Path ReplacedFile(const Path& document, std::string& error) {
    struct stat st;
    if (lstat(document.c_str(), &st) != 0) {
        error = Error();
        return {};
    }
    if (!S_ISLNK(st.st_mode)) return document;
    char* real = realpath(document.c_str(), nullptr);
    if (!real) {
        error = "cannot follow the symbolic link: " + Error();
        return {};
    }
    Path target = real;
    free(real);
    return target;
}

bool ReplaceAtomically(const Path& target, std::string_view bytes, const Path& like, std::string& error) {
    struct stat want;
    if (stat(like.c_str(), &want) != 0) {
        error = "cannot read the permissions of " + like + ": " + Error();
        return false;
    }
    const Path temp = target + ".kecheck-" + std::to_string(getpid()) + ".tmp";
    // Made new, never through a link someone left under that name; only its
    // maker can read it until it has the document's permissions.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0)
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + temp + ": " + Error();
        return false;
    }
    const auto fail = [&](std::string what) {
        error = std::move(what);
        close(fd);
        unlink(temp.c_str());
        return false;
    };
    // The owner where the system lets us give it (root), else the group
    // alone (a member of it); the mode after, as a change of owner clears
    // the set-id bits.
    if (fchown(fd, want.st_uid, want.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), want.st_gid) != 0)
        return fail("cannot give " + temp + " the group of " + like + " (group " + std::to_string(want.st_gid) +
                    "): " + Error());
    if (fchmod(fd, want.st_mode & 07777) != 0 && fchmod(fd, want.st_mode & 0777) != 0)
        return fail("cannot give " + temp + " the permissions of " + like + ": " + Error());
    if (!WriteAll(fd, bytes) || fsync(fd) != 0) return fail("cannot write " + temp + ": " + Error());
    close(fd);
    if (rename(temp.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temp + " to " + target + ": " + Error();
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void WriteOut(std::string_view text) { WriteAll(STDOUT_FILENO, text); }
void WriteErr(std::string_view text) { WriteAll(STDERR_FILENO, text); }

}  // namespace kecheck
