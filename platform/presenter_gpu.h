// The presenter's depth-tested scene pass on OpenGL 3.3: it draws into a render-target
// texture of the 2D renderer and leaves the renderer's GL state as it found it.
#pragma once

#include <cstdint>
#include <string>

#include <SDL.h>
#include <SDL_opengl.h>

#include "platform/presenter.h"

namespace zolta {

// The GL entry points beyond OpenGL 1.1, loaded from the renderer's context.
struct GlFunctions {
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLMAPBUFFERRANGEPROC MapBufferRange = nullptr;
  PFNGLUNMAPBUFFERPROC UnmapBuffer = nullptr;
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
  PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLUNIFORM4FPROC Uniform4f = nullptr;
  PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate = nullptr;
  PFNGLBLENDEQUATIONSEPARATEPROC BlendEquationSeparate = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLDRAWELEMENTSBASEVERTEXPROC DrawElementsBaseVertex = nullptr;
  PFNGLCLIPCONTROLPROC ClipControl = nullptr;  // optional: depth kept in 0..1 clip space
};

struct Presenter::Gpu {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;  // the renderer's, borrowed
  GlFunctions gl;
  GLuint program = 0;
  GLint xf_location = -1;    // vertex uniform: scale and offset to clip space
  GLint cell_location = -1;  // fragment uniform: one frame pixel in target pixels, dither on
  GLuint vertex_array = 0;
  GLuint framebuffer = 0;
  GLuint depth_buffer = 0;  // 32-bit float depth
  int32_t depth_width = 0;
  int32_t depth_height = 0;
  GLuint vertex_buffer = 0;
  GLuint index_buffer = 0;
  uint32_t vertex_capacity = 0;  // bytes
  uint32_t index_capacity = 0;
  SdlPtr<SDL_Texture> target;  // the colour target, a render-target texture of the 2D renderer
  int32_t target_width = 0;
  int32_t target_height = 0;
  GLuint attached = 0;  // GL name of the texture attached to `framebuffer`
  bool failed = false;
  bool fail_next = false;
  std::string device_name;  // the GL renderer string, for the log

  // Loads the entry points, builds the shader program and checks the depth format;
  // false with the reason in SDL_GetError().
  bool init(SDL_Window* win);
  ~Gpu();
};

}  // namespace zolta
