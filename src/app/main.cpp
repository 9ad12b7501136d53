#include <cstdio>

int main() {
  std::puts("------------ DORVA DataBase Converter --------------------");
  return 0;
}
