#include "AtomicFile.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

#include <chrono>
#include <thread>

namespace atomicFile
{
namespace
{
    // Temporary files are named as the framework names its own, ".<name>_temp<hex><extension>",
    // so that leftovers of saves made before this writer existed are recognised too.
    juce::String temporaryPrefix (const juce::File& target)
    {
        return "." + target.getFileNameWithoutExtension() + "_temp";
    }

    juce::File newTemporaryFile (const juce::File& target, juce::Random& random)
    {
        return target.getSiblingFile (temporaryPrefix (target) + juce::String::toHexString (random.nextInt())
                                      + target.getFileExtension());
    }

    // Names are random; one already taken is simply another try.
    constexpr int kNameAttempts = 16;

#if JUCE_WINDOWS
    // A live save keeps its file open without sharing, so deleting it fails; one this old
    // could only be a leftover anyway.
    constexpr juce::int64 kStaleAgeMilliseconds = 60 * 1000;

    int clearLeftovers (const juce::File& target)
    {
        int cleared = 0;
        const auto now = juce::Time::getCurrentTime();
        for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            if (isTemporaryOf (target, f.getFileName())
                && (now - f.getLastModificationTime()).inMilliseconds() > kStaleAgeMilliseconds
                && DeleteFileW (f.getFullPathName().toWideCharPointer()))
                ++cleared;
        return cleared;
    }

    bool writeAll (HANDLE handle, const char* data, std::size_t size)
    {
        while (size > 0)
        {
            const auto chunk = (DWORD) juce::jmin (size, (std::size_t) (1u << 30));
            DWORD written = 0;
            if (! WriteFile (handle, data, chunk, &written, nullptr) || written == 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }
#else
    // The folder's advisory lock: every replacement holds it shared from before it creates
    // its temporary file until after the rename; clearing leftovers needs it alone. A killed
    // process holds nothing, so a leftover is exactly a temporary file found while the lock
    // can be had alone.
    class FolderLock
    {
    public:
        explicit FolderLock (const juce::File& folder)
            : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
        ~FolderLock()
        {
            if (fd >= 0)
                ::close (fd);
        }

        bool tryAlone() { return fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0; }

        // Waits a short while for a clearing to finish; a save goes ahead without the lock
        // rather than wait for ever on a stopped process.
        void share()
        {
            for (int attempt = 0; fd >= 0 && attempt < kShareAttempts; ++attempt)
            {
                if (::flock (fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                    return;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        // Makes the folder's entries (a rename into it) durable.
        void flush()
        {
            if (fd >= 0)
                ::fsync (fd);
        }

    private:
        static constexpr int kShareAttempts = 1000;
        int fd;
        JUCE_DECLARE_NON_COPYABLE (FolderLock)
    };

    // Deletes the leftovers of target; the caller holds the folder's lock alone.
    int clearLeftovers (const juce::File& target)
    {
        int cleared = 0;
        for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            if (isTemporaryOf (target, f.getFileName()) && ::unlink (f.getFullPathName().toRawUTF8()) == 0)
                ++cleared;
        return cleared;
    }

    bool writeAll (int fd, const char* data, std::size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= (std::size_t) written;
        }
        return true;
    }
#endif
} // namespace

bool createFolder (const juce::File& folder)
{
    // A level that another process made between the framework's check and its own attempt
    // fails that attempt; the next one finds it there and goes on from it.
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}

bool isTemporaryOf (const juce::File& target, const juce::String& fileName)
{
    const auto prefix = temporaryPrefix (target);
    const auto extension = target.getFileExtension();
    if (! fileName.startsWith (prefix) || ! fileName.endsWith (extension)
        || fileName.length() <= prefix.length() + extension.length())
        return false;

    // The random part in hex, perhaps with the number the framework added to a taken name.
    return fileName.substring (prefix.length(), fileName.length() - extension.length())
        .containsOnly ("0123456789abcdefABCDEF_() ");
}

#if JUCE_WINDOWS

int clearStaleTemporaries (const juce::File& target)
{
    return clearLeftovers (target);
}

bool replace (const juce::File& target, const void* data, std::size_t size)
{
    clearLeftovers (target);

    juce::Random random;
    juce::File temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = newTemporaryFile (target, random);
        handle = CreateFileW (temporary.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    bool ok = writeAll (handle, static_cast<const char*> (data), size) && FlushFileBuffers (handle);
    ok = CloseHandle (handle) && ok;
    ok = ok && MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (! ok)
        DeleteFileW (temporary.getFullPathName().toWideCharPointer());
    return ok;
}

#else

int clearStaleTemporaries (const juce::File& target)
{
    FolderLock lock (target.getParentDirectory());
    return lock.tryAlone() ? clearLeftovers (target) : 0;
}

bool replace (const juce::File& target, const void* data, std::size_t size)
{
    FolderLock lock (target.getParentDirectory());
    if (lock.tryAlone())
        clearLeftovers (target);
    lock.share();

    juce::Random random;
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt)
    {
        temporary = newTemporaryFile (target, random);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (data), size) && ::fsync (fd) == 0;
    ok = ::close (fd) == 0 && ok;
    ok = ok && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }
    lock.flush();
    return true;
}

#endif

} // namespace atomicFile
