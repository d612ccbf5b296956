/*
 * Stands in for an OpenGL driver so the renderer can run in tests and benchmarks without a GPU.
 * Each mock function appends a Call to the one shared State while recording is on, and answers
 * queries, object names, compile and link results and framebuffer status from fields of that
 * State. functions() maps every GL name to its mock, and install() resets State before handing
 * that table to loadGlEntryPoints. install therefore has to run before the renderer makes any GL
 * call, and tests inspect state.calls or callsNamed afterwards.
 */
#pragma once
// A GL table without a driver: the functions the renderer uses, each logging
// its call (name and numeric arguments) when recording is on, and answering
// queries from a few settable values. Header-only so that the benchmarks can
// time the renderer's CPU work through it too.
#include "platform/render/gl_entry_points.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qm::mockgl {

// One logged GL call. args keeps the call's argument order, with enums, integers and pointers
// converted to double so tests can compare them with plain numbers.
struct Call {
    std::string name;
    std::vector<double> args;
    std::string text;  // shader sources and uniform names
};

// The log and every settable answer live in one struct, so reset() restores all defaults with a
// single assignment.
struct State {
    // When false, log appends nothing and bufferData copies nothing. Queries still answer and
    // object names still advance.
    bool recording = true;
    std::vector<Call> calls;
    // Only GL_MAX_TEXTURE_SIZE reads this value through getIntegerv; every other pname reads 0.
    GLint maxTextureSize = 16384;
    // Any nonzero value makes every compile succeed. getShaderiv then reports 1, not this value.
    GLint compileStatus = 1;
    // Compared with the stage recorded at createShader: with GL_FRAGMENT_SHADER, vertex shaders
    // still compile.
    GLuint failStage = 0;  // with compileStatus 0: only this stage fails (0: all)
    // Returned unchanged for GL_LINK_STATUS.
    GLint linkStatus = 1;
    // Shared by shader and program queries. Both report its size plus one for the terminator, or 0
    // when empty, and both copy this same text.
    std::string infoLog;
    // A single counter for shaders, programs, buffers, vertex arrays, textures, framebuffers and
    // renderbuffers, so no two objects share a name. After a reset it starts at 1, so 0 is never
    // handed out first.
    GLuint nextName = 1;
    // Stage of each shader name, filled by createShader and read by getShaderiv to apply
    // failStage.
    std::map<GLuint, GLenum> shaderStages;
    // Replaced, not appended, on each upload, and only while recording.
    std::vector<uint8_t> lastBuffer;  // bytes of the last glBufferData
    // Returned by checkFramebufferStatus. Setting any other value makes the renderer's framebuffer
    // check fail.
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
};

// An inline variable, so every translation unit that includes this header shares this one State.
inline State state;

// Copies the initializer list into a vector, so each Call owns its arguments; text is empty unless
// given.
inline void log(const char* name, std::initializer_list<double> args, std::string text = {})
{
    if (state.recording)
        state.calls.push_back({name, std::vector<double>(args), std::move(text)});
}

// Returns copies in call order; a name never called gives an empty vector.
inline std::vector<Call> callsNamed(const std::string& name)
{
    std::vector<Call> out;
    for (const Call& c : state.calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

// Clears the log and restores every knob, including nextName to 1 and recording to true.
inline void reset() { state = State{}; }

namespace fn {

// Writes only data[0], which covers the single-value queries the renderer makes.
inline void APIENTRY getIntegerv(GLenum pname, GLint* data)
{
    log("glGetIntegerv", {double(pname)});
    data[0] = pname == GL_MAX_TEXTURE_SIZE ? state.maxTextureSize : 0;
}
inline void APIENTRY enable(GLenum cap) { log("glEnable", {double(cap)}); }
inline void APIENTRY disable(GLenum cap) { log("glDisable", {double(cap)}); }
// The float arguments widen to double inside the initializer list without a cast.
inline void APIENTRY clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { log("glClearColor", {r, g, b, a}); }
inline void APIENTRY clear(GLbitfield mask) { log("glClear", {double(mask)}); }
inline void APIENTRY viewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    log("glViewport", {double(x), double(y), double(w), double(h)});
}
inline void APIENTRY scissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    log("glScissor", {double(x), double(y), double(w), double(h)});
}
inline void APIENTRY blendFuncSeparate(GLenum a, GLenum b, GLenum c, GLenum d)
{
    log("glBlendFuncSeparate", {double(a), double(b), double(c), double(d)});
}
inline void APIENTRY pixelStorei(GLenum p, GLint v) { log("glPixelStorei", {double(p), double(v)}); }
// The name is taken and its stage stored before logging, so both happen even while recording is
// off.
inline GLuint APIENTRY createShader(GLenum stage)
{
    GLuint name = state.nextName++;
    state.shaderStages[name] = stage;
    log("glCreateShader", {double(stage)});
    return name;
}
// Joins all strings into one text. A null lengths array means each string is NUL-terminated;
// otherwise exactly lengths[i] bytes are taken from string i.
inline void APIENTRY shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    std::string text;
    for (GLsizei i = 0; i < count; ++i)
        text.append(strings[i], lengths ? size_t(lengths[i]) : std::strlen(strings[i]));
    log("glShaderSource", {double(shader), double(count)}, text);
}
inline void APIENTRY compileShader(GLuint shader) { log("glCompileShader", {double(shader)}); }
// Answers only GL_COMPILE_STATUS and GL_INFO_LOG_LENGTH and leaves *out untouched for any other
// pname.
inline void APIENTRY getShaderiv(GLuint shader, GLenum pname, GLint* out)
{
    log("glGetShaderiv", {double(shader), double(pname)});
    if (pname == GL_COMPILE_STATUS) {
        // Example: with compileStatus 0 and failStage GL_FRAGMENT_SHADER, a vertex shader reads 1
        // and a fragment shader reads 0. A name not made by createShader gets stage 0 from
        // operator[], so it fails only when failStage is 0.
        bool fails =
            state.compileStatus == 0 && (state.failStage == 0 || state.shaderStages[shader] == state.failStage);
        *out = fails ? 0 : 1;
    } else if (pname == GL_INFO_LOG_LENGTH) {
        *out = state.infoLog.empty() ? 0 : GLint(state.infoLog.size() + 1);
    }
}
// Copies as much of infoLog as fits with a terminator, as GL does. A size of 0 or less writes
// nothing into buffer and reports length 0.
inline void APIENTRY getShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* buffer)
{
    log("glGetShaderInfoLog", {double(shader), double(size)});
    // Example: size 5 with a 17-byte log copies 4 bytes, writes the NUL at buffer[4] and reports
    // length 4.
    size_t n = std::min(size_t(size > 0 ? size - 1 : 0), state.infoLog.size());
    std::memcpy(buffer, state.infoLog.data(), n);
    if (size > 0)
        buffer[n] = 0;
    if (length)
        *length = GLsizei(n);
}
inline void APIENTRY deleteShader(GLuint shader) { log("glDeleteShader", {double(shader)}); }
// Programs take names from the same counter as shaders but are not entered in shaderStages.
inline GLuint APIENTRY createProgram()
{
    log("glCreateProgram", {});
    return state.nextName++;
}
inline void APIENTRY attachShader(GLuint p, GLuint s) { log("glAttachShader", {double(p), double(s)}); }
inline void APIENTRY bindFragDataLocation(GLuint p, GLuint c, const GLchar* name)
{
    log("glBindFragDataLocation", {double(p), double(c)}, name);
}
inline void APIENTRY linkProgram(GLuint p) { log("glLinkProgram", {double(p)}); }
inline void APIENTRY getProgramiv(GLuint p, GLenum pname, GLint* out)
{
    log("glGetProgramiv", {double(p), double(pname)});
    if (pname == GL_LINK_STATUS)
        *out = state.linkStatus;
    else if (pname == GL_INFO_LOG_LENGTH)
        *out = state.infoLog.empty() ? 0 : GLint(state.infoLog.size() + 1);
}
// Program and shader logs are the same string, so this reuses the shader version. The call is
// therefore logged as glGetShaderInfoLog, and glGetProgramInfoLog never appears in the log.
inline void APIENTRY getProgramInfoLog(GLuint p, GLsizei size, GLsizei* length, GLchar* buffer)
{
    getShaderInfoLog(p, size, length, buffer);
}
inline void APIENTRY useProgram(GLuint p) { log("glUseProgram", {double(p)}); }
// Any name but uMissing gets its own length as its location, so names of different lengths get
// different locations. uMissing gets -1, the value GL returns for an absent uniform.
inline GLint APIENTRY getUniformLocation(GLuint p, const GLchar* name)
{
    log("glGetUniformLocation", {double(p)}, name);
    return std::string(name) == "uMissing" ? -1 : GLint(std::strlen(name));
}
inline void APIENTRY uniform1i(GLint loc, GLint v) { log("glUniform1i", {double(loc), double(v)}); }
// The Call is built by hand so the 16 floats of the first matrix follow location, count and
// transpose in args; later matrices are never read, whatever count is.
inline void APIENTRY uniformMatrix4fv(GLint loc, GLsizei count, GLboolean transpose, const GLfloat* m)
{
    Call c{"glUniformMatrix4fv", {double(loc), double(count), double(transpose)}, {}};
    for (int i = 0; i < 16; ++i)
        c.args.push_back(m[i]);
    if (state.recording)
        state.calls.push_back(c);
}
// Each generated name comes from the shared counter. The log records only n, not the names.
inline void APIENTRY genBuffers(GLsizei n, GLuint* out)
{
    log("glGenBuffers", {double(n)});
    for (GLsizei i = 0; i < n; ++i)
        out[i] = state.nextName++;
}
inline void APIENTRY bindBuffer(GLenum target, GLuint b) { log("glBindBuffer", {double(target), double(b)}); }
// size is logged as args[1]. The bytes are copied only while recording, so a test can check
// exactly what the last flush uploaded.
inline void APIENTRY bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    log("glBufferData", {double(target), double(size), double(usage)});
    if (state.recording) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        state.lastBuffer.assign(bytes, bytes + size);
    }
}
inline void APIENTRY genVertexArrays(GLsizei n, GLuint* out)
{
    log("glGenVertexArrays", {double(n)});
    for (GLsizei i = 0; i < n; ++i)
        out[i] = state.nextName++;
}
inline void APIENTRY bindVertexArray(GLuint a) { log("glBindVertexArray", {double(a)}); }
inline void APIENTRY enableVertexAttribArray(GLuint i) { log("glEnableVertexAttribArray", {double(i)}); }
// The offset pointer is logged as its integer value, which is the byte offset into the bound
// buffer.
inline void APIENTRY vertexAttribPointer(
    GLuint i, GLint size, GLenum type, GLboolean norm, GLsizei stride, const void* offset)
{
    log("glVertexAttribPointer",
        {double(i), double(size), double(type), double(norm), double(stride),
            double(reinterpret_cast<uintptr_t>(offset))});
}
inline void APIENTRY drawArrays(GLenum mode, GLint first, GLsizei count)
{
    log("glDrawArrays", {double(mode), double(first), double(count)});
}
inline void APIENTRY genTextures(GLsizei n, GLuint* out)
{
    log("glGenTextures", {double(n)});
    for (GLsizei i = 0; i < n; ++i)
        out[i] = state.nextName++;
}
inline void APIENTRY bindTexture(GLenum target, GLuint t) { log("glBindTexture", {double(target), double(t)}); }
// The pixel pointer is logged only as 1.0 or 0.0 in args[8], recording whether data was given.
inline void APIENTRY texImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
    GLenum format, GLenum type, const void* pixels)
{
    log("glTexImage2D",
        {double(target), double(level), double(internal), double(w), double(h), double(border), double(format),
            double(type), pixels ? 1.0 : 0.0});
}
// The pixel data is neither read nor logged.
inline void APIENTRY texSubImage2D(
    GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, const void*)
{
    log("glTexSubImage2D",
        {double(target), double(level), double(x), double(y), double(w), double(h), double(format), double(type)});
}
inline void APIENTRY texParameteri(GLenum target, GLenum p, GLint v)
{
    log("glTexParameteri", {double(target), double(p), double(v)});
}
// Logs one call per name, so tests count deleted textures by counting calls. Names are never
// returned to the counter.
inline void APIENTRY deleteTextures(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        log("glDeleteTextures", {double(names[i])});
}
inline void APIENTRY activeTexture(GLenum unit) { log("glActiveTexture", {double(unit)}); }
inline void APIENTRY genFramebuffers(GLsizei n, GLuint* out)
{
    log("glGenFramebuffers", {double(n)});
    for (GLsizei i = 0; i < n; ++i)
        out[i] = state.nextName++;
}
inline void APIENTRY bindFramebuffer(GLenum target, GLuint f) { log("glBindFramebuffer", {double(target), double(f)}); }
// One call per name, as with textures.
inline void APIENTRY deleteFramebuffers(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        log("glDeleteFramebuffers", {double(names[i])});
}
inline void APIENTRY genRenderbuffers(GLsizei n, GLuint* out)
{
    log("glGenRenderbuffers", {double(n)});
    for (GLsizei i = 0; i < n; ++i)
        out[i] = state.nextName++;
}
inline void APIENTRY bindRenderbuffer(GLenum target, GLuint b)
{
    log("glBindRenderbuffer", {double(target), double(b)});
}
// One call per name, as with textures.
inline void APIENTRY deleteRenderbuffers(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        log("glDeleteRenderbuffers", {double(names[i])});
}
inline void APIENTRY renderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h)
{
    log("glRenderbufferStorage", {double(target), double(format), double(w), double(h)});
}
inline void APIENTRY framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum kind, GLuint b)
{
    log("glFramebufferRenderbuffer", {double(target), double(attachment), double(kind), double(b)});
}
// Logs the target and returns the settable status without checking any attachment.
inline GLenum APIENTRY checkFramebufferStatus(GLenum target)
{
    log("glCheckFramebufferStatus", {double(target)});
    return state.framebufferStatus;
}
inline void APIENTRY blitFramebuffer(
    GLint x0, GLint y0, GLint x1, GLint y1, GLint u0, GLint v0, GLint u1, GLint v1, GLbitfield mask, GLenum filter)
{
    log("glBlitFramebuffer",
        {double(x0), double(y0), double(x1), double(y1), double(u0), double(v0), double(u1), double(v1), double(mask),
            double(filter)});
}

}  // namespace fn

// Every function above under its GL name.
inline const std::map<std::string, GlProc>& functions()
{
    // Built once on first use. The macro turns each GL name into its string key and casts the mock
    // to GlProc, the single pointer type the map holds.
    static const std::map<std::string, GlProc> table = {
#define QM_MOCK(glname, f) {#glname, reinterpret_cast<GlProc>(&fn::f)}
        QM_MOCK(glGetIntegerv, getIntegerv),
        QM_MOCK(glEnable, enable),
        QM_MOCK(glDisable, disable),
        QM_MOCK(glViewport, viewport),
        QM_MOCK(glClearColor, clearColor),
        QM_MOCK(glClear, clear),
        QM_MOCK(glScissor, scissor),
        QM_MOCK(glBlendFuncSeparate, blendFuncSeparate),
        QM_MOCK(glPixelStorei, pixelStorei),
        QM_MOCK(glCreateShader, createShader),
        QM_MOCK(glShaderSource, shaderSource),
        QM_MOCK(glCompileShader, compileShader),
        QM_MOCK(glGetShaderiv, getShaderiv),
        QM_MOCK(glGetShaderInfoLog, getShaderInfoLog),
        QM_MOCK(glDeleteShader, deleteShader),
        QM_MOCK(glCreateProgram, createProgram),
        QM_MOCK(glAttachShader, attachShader),
        QM_MOCK(glBindFragDataLocation, bindFragDataLocation),
        QM_MOCK(glLinkProgram, linkProgram),
        QM_MOCK(glGetProgramiv, getProgramiv),
        QM_MOCK(glGetProgramInfoLog, getProgramInfoLog),
        QM_MOCK(glUseProgram, useProgram),
        QM_MOCK(glGetUniformLocation, getUniformLocation),
        QM_MOCK(glUniform1i, uniform1i),
        QM_MOCK(glUniformMatrix4fv, uniformMatrix4fv),
        QM_MOCK(glGenBuffers, genBuffers),
        QM_MOCK(glBindBuffer, bindBuffer),
        QM_MOCK(glBufferData, bufferData),
        QM_MOCK(glGenVertexArrays, genVertexArrays),
        QM_MOCK(glBindVertexArray, bindVertexArray),
        QM_MOCK(glEnableVertexAttribArray, enableVertexAttribArray),
        QM_MOCK(glVertexAttribPointer, vertexAttribPointer),
        QM_MOCK(glDrawArrays, drawArrays),
        QM_MOCK(glGenTextures, genTextures),
        QM_MOCK(glBindTexture, bindTexture),
        QM_MOCK(glTexImage2D, texImage2D),
        QM_MOCK(glTexSubImage2D, texSubImage2D),
        QM_MOCK(glTexParameteri, texParameteri),
        QM_MOCK(glDeleteTextures, deleteTextures),
        QM_MOCK(glActiveTexture, activeTexture),
        QM_MOCK(glGenFramebuffers, genFramebuffers),
        QM_MOCK(glBindFramebuffer, bindFramebuffer),
        QM_MOCK(glDeleteFramebuffers, deleteFramebuffers),
        QM_MOCK(glGenRenderbuffers, genRenderbuffers),
        QM_MOCK(glBindRenderbuffer, bindRenderbuffer),
        QM_MOCK(glDeleteRenderbuffers, deleteRenderbuffers),
        QM_MOCK(glRenderbufferStorage, renderbufferStorage),
        QM_MOCK(glFramebufferRenderbuffer, framebufferRenderbuffer),
        QM_MOCK(glCheckFramebufferStatus, checkFramebufferStatus),
        QM_MOCK(glBlitFramebuffer, blitFramebuffer),
#undef QM_MOCK
    };
    return table;
}

// Resets the state and fills the GL table with the mock.
inline void install()
{
    // Resetting first gives the next renderer default answers and an empty log.
    reset();
    // Names missing from the table resolve to nullptr.
    loadGlEntryPoints([](const char* name) -> GlProc {
        auto it = functions().find(name);
        return it == functions().end() ? nullptr : it->second;
    });
}

}  // namespace qm::mockgl
