/* A program that is never run: its build products are the ELF files the
   classifier's tests tell apart (a position-independent executable, a
   fixed-address one and a relocatable object). */
int main(void) { return 0; }
