#ifndef X
namespace a {
  public:
}
