#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Error();
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    }
    struct stat st;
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

bool IsReadOnly(const Path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool ReplaceAtomically(const Path& target, std::string_view bytes, std::string& error) {
    const Path temp = target + ".kecheck-" + std::to_string(getpid()) + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + temp + ": " + Error();
        return false;
    }
    if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
        error = "cannot write " + temp + ": " + Error();
        close(fd);
        unlink(temp.c_str());
        return false;
    }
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
