/*
 * Turns a log into a zstd frame on disk and back, one buffer at a time. Compression writes to a
 * hidden temporary file and renames it as the last step, so a reader never finds half a log under
 * the final name. Decompression collects the whole text in memory and, after the last read, checks
 * that the frame really ended. Both report failure as FALSE with a reason in *pstrError.
 */
#include "history/LogCompression.h"

#include "platform/write_all.h"

#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Deleters for unique_ptr, so the zstd contexts are freed on the early returns too.
struct CCStreamFree { void operator()(ZSTD_CCtx* p) const { ZSTD_freeCCtx(p); } };
struct CDStreamFree { void operator()(ZSTD_DCtx* p) const { ZSTD_freeDCtx(p); } };

// A file descriptor closed when it goes out of scope.
class CFd
{
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() { if (m_fd >= 0) ::close(m_fd); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    int Release() { const int fd = m_fd; m_fd = -1; return fd; }
private:
    int m_fd;
};

// Repeats a read that a signal interrupted. The result can be shorter than n; 0 means the end of
// the file.
ssize_t ReadSome(int fd, char* p, size_t n)
{
    ssize_t nRead;
    do
        nRead = ::read(fd, p, n);
    while (nRead < 0 && errno == EINTR);
    return nRead;
}

} // namespace

bool CompressToFile(int fdIn, const std::string& strOutPath, int nLevel, std::string* pstrError)
{
    // "/h/a.log.zst" gives "/h/.a.log.zst.tmp". Without a slash, npos + 1 wraps to 0, so the
    // folder part is empty and the whole path is the name.
    const size_t nSlash = strOutPath.rfind('/');
    const std::string strTemp = strOutPath.substr(0, nSlash + 1) + "." + strOutPath.substr(nSlash + 1) + ".tmp";
    CFd out(::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.Get() < 0) {
        *pstrError = strTemp + ": " + std::strerror(errno);
        return false;
    }
    // The reason is built by the caller before this runs, so unlink() cannot overwrite the errno
    // it reports.
    auto Fail = [&](const std::string& strWhy) {
        *pstrError = strWhy;
        ::unlink(strTemp.c_str());
        return false;
    };
    std::unique_ptr<ZSTD_CCtx, CCStreamFree> pCtx(ZSTD_createCCtx());
    if (!pCtx)
        return Fail("out of memory");
    ZSTD_CCtx_setParameter(pCtx.get(), ZSTD_c_compressionLevel, nLevel);
    ZSTD_CCtx_setParameter(pCtx.get(), ZSTD_c_checksumFlag, 1);

    std::vector<char> in(1 << 20);
    std::vector<char> buffer(ZSTD_CStreamOutSize());
    for (;;) {
        const ssize_t nRead = ReadSome(fdIn, in.data(), in.size());
        if (nRead < 0)
            return Fail(std::string("cannot read the log: ") + std::strerror(errno));
        // The empty read at the end still goes through the encoder, because ZSTD_e_end is what
        // completes the frame; an empty log therefore becomes a valid frame as well.
        const ZSTD_EndDirective mode = nRead == 0 ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer input = {in.data(), static_cast<size_t>(nRead), 0};
        bool bFinished = false;
        do {
            ZSTD_outBuffer output = {buffer.data(), buffer.size(), 0};
            const size_t nLeft = ZSTD_compressStream2(pCtx.get(), &output, &input, mode);
            if (ZSTD_isError(nLeft))
                return Fail(std::string("cannot compress: ") + ZSTD_getErrorName(nLeft));
            if (!WriteAll(out.Get(), buffer.data(), output.pos))
                return Fail(strTemp + ": " + std::strerror(errno));
            // While continuing, the return value is just a hint, so the piece is done when its
            // input is used up. At the end, 0 means the frame is fully flushed.
            bFinished = mode == ZSTD_e_end ? nLeft == 0 : input.pos == input.size;
        } while (!bFinished);
        if (nRead == 0)
            break;
    }
    // Closed by hand because a write error may first show up here; Release() keeps the destructor
    // from closing the number again.
    if (::close(out.Release()) != 0)
        return Fail(strTemp + ": " + std::strerror(errno));
    if (::rename(strTemp.c_str(), strOutPath.c_str()) != 0)
        return Fail(strOutPath + ": " + std::strerror(errno));
    return true;
}

bool DecompressFile(const std::string& strPath, std::string* pBytes, std::string* pstrError)
{
    // After a failure *pBytes may hold the part decoded so far.
    pBytes->clear();
    CFd in(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        *pstrError = strPath + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<ZSTD_DCtx, CDStreamFree> pCtx(ZSTD_createDCtx());
    if (!pCtx) {
        *pstrError = "out of memory";
        return false;
    }
    std::vector<char> buffer(ZSTD_DStreamInSize());
    std::vector<char> out(ZSTD_DStreamOutSize());
    size_t nLast = 0; // 0 once a frame is complete
    bool bAny = false;
    for (;;) {
        const ssize_t nRead = ReadSome(in.Get(), buffer.data(), buffer.size());
        if (nRead < 0) {
            *pstrError = strPath + ": " + std::strerror(errno);
            return false;
        }
        if (nRead == 0)
            break;
        bAny = true;
        ZSTD_inBuffer input = {buffer.data(), static_cast<size_t>(nRead), 0};
        while (input.pos < input.size) {
            ZSTD_outBuffer output = {out.data(), out.size(), 0};
            nLast = ZSTD_decompressStream(pCtx.get(), &output, &input);
            if (ZSTD_isError(nLast)) {
                *pstrError = strPath + ": damaged (" + ZSTD_getErrorName(nLast) + ")";
                return false;
            }
            pBytes->append(out.data(), output.pos);
        }
    }
    // Flush what the last input left inside the decoder.
    for (;;) {
        ZSTD_inBuffer input = {nullptr, 0, 0};
        ZSTD_outBuffer output = {out.data(), out.size(), 0};
        // An empty file also leaves nLast at 0; bAny sends it on to the decoder, which yields
        // nothing, so it is reported as cut short.
        if (nLast == 0 && bAny)
            break;
        nLast = ZSTD_decompressStream(pCtx.get(), &output, &input);
        // With no input left, a call that yields no bytes means the frame's end is not in the
        // file.
        if (ZSTD_isError(nLast) || output.pos == 0) {
            *pstrError = strPath + ": damaged (cut short)";
            return false;
        }
        pBytes->append(out.data(), output.pos);
    }
    return true;
}
