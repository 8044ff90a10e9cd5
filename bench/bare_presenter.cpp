// The bare presenter the viewer's display path is measured against: one freeglut window the size
// of the viewer's screen, holding a picture of the same size as the viewer's. It does the least a
// program must do to show a changed frame: copy a screen-sized window of the picture into a frame,
// upload it with glTexImage2D (internal GL_RGBA from GL_BGRA bytes), draw one textured quad and
// swap, with no threads and no pacing.
//   bare_presenter motion W H PW PH   redraw on every pointer motion (the window of the picture
//                                     follows the pointer, so every pixel changes)
//   bare_presenter busy W H PW PH S   redraw as fast as possible for S seconds, print frames/s
// The window is placed at (13, 13) like the viewer's. Prints "ready" once the first frame is shown.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int screen_w = 1568, screen_h = 980;
int picture_w = 3000, picture_h = 2000;
bool busy = false;
double busy_seconds = 5;
std::vector<uint32_t> picture;
std::vector<uint32_t> frame;
GLuint texture = 0;
int origin_x = 0, origin_y = 0;
long frames = 0;
bool announced = false;
std::chrono::steady_clock::time_point busy_start;

void make_picture() {
    picture.resize(size_t(picture_w) * size_t(picture_h));
    uint32_t state = 2463534242u;
    for (uint32_t& p : picture) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p = 0xFF000000u | (state & 0x00FFFFFFu);
    }
    frame.resize(size_t(screen_w) * size_t(screen_h));
}

void copy_frame() {
    int ox = origin_x % (picture_w - screen_w);
    int oy = origin_y % (picture_h - screen_h);
    for (int y = 0; y < screen_h; ++y)
        std::memcpy(&frame[size_t(y) * screen_w], &picture[size_t(y + oy) * picture_w + ox],
                    size_t(screen_w) * 4);
}

void display() {
    copy_frame();
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, screen_w, screen_h, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 frame.data());
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(float(screen_w), 0);
    glTexCoord2f(1, 1);
    glVertex2f(float(screen_w), float(screen_h));
    glTexCoord2f(0, 1);
    glVertex2f(0, float(screen_h));
    glEnd();
    glutSwapBuffers();
    ++frames;
    if (!announced) {
        announced = true;
        std::printf("ready\n");
        std::fflush(stdout);
        busy_start = std::chrono::steady_clock::now();
        frames = 0;
    }
}

void reshape(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glutPostRedisplay();
}

void motion(int x, int y) {
    origin_x = x;
    origin_y = y;
    glutPostRedisplay();
}

void busy_idle() {
    ++origin_x;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - busy_start).count();
    if (announced && s >= busy_seconds) {
        std::printf("frames=%ld seconds=%.2f fps=%.1f\n", frames, s, double(frames) / s);
        std::fflush(stdout);
        std::exit(0);
    }
    glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s motion|busy W H PW PH [seconds]\n", argv[0]);
        return 2;
    }
    busy = std::string(argv[1]) == "busy";
    screen_w = std::atoi(argv[2]);
    screen_h = std::atoi(argv[3]);
    picture_w = std::atoi(argv[4]);
    picture_h = std::atoi(argv[5]);
    if (argc > 6) busy_seconds = std::atof(argv[6]);
    make_picture();
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(screen_w, screen_h);
    glutInitWindowPosition(13, 13);
    glutCreateWindow("bare presenter");
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutPassiveMotionFunc(motion);
    glutMotionFunc(motion);
    if (busy) glutIdleFunc(busy_idle);
    glutMainLoop();
    return 0;
}
