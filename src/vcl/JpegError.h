// libjpeg's error handling for a decoder that must not exit the process.
// Header-only: the Wine driver's reference decoder uses it too.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// libjpeg reports a fault by calling error_exit, which must not return: it
// jumps back to the decoding function, which called setjmp on back. No C++
// object may live between the jump and its target, and no exception may
// cross libjpeg's C frames.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf back;
};

inline void OnJpegError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->back, 1); }
inline void OnJpegMessage(j_common_ptr) {}

// Sends cinfo's faults to error, and its warnings nowhere.
inline void UseJpegError(jpeg_decompress_struct& cinfo, JpegError& error) {
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    error.mgr.output_message = OnJpegMessage;
}
