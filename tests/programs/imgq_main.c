/* A program linked with libimgq.so: both define shared_value. */
int shared_value = 111;

int shared_read(void);

int main(void) { return shared_read() == 0 && shared_value == 0; }
