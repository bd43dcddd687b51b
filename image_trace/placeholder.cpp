// Engine modules live beside this file.
namespace quorlin::image_trace {}
