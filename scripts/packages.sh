# Debian packages the build, the tests and the benchmarks need; sourced by scripts/test and
# scripts/run.  Installs only what is missing.
# One package a line, so that work on different parts adds lines without touching others.
packages=(
    cmake
    ninja-build
    g++
    ccache
    mold
    pkg-config
    clang-format
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libleptonica-dev
    libtiff-dev
    libtiff-tools
    libpng-dev
    libjpeg-dev
    imagemagick
    libmagick++-dev
    netpbm
    ghostscript
    python3-ezdxf
    hershey-fonts-data
    librecad-data
    libfreetype-dev
    fonts-dejavu-core
    fonts-dejavu-extra
    fonts-urw-base35
    fonts-liberation2
    wamerican
    libhpdf-dev
    libfontconfig-dev
    qpdf
    poppler-utils
    libqpdf-dev
    potrace
    libpotrace-dev
    unpaper
    fonts-freefont-ttf
    tesseract-ocr
    ocrad
    gocr
    tesseract-ocr-eng
    libtesseract-dev
    libdxflib-dev
    img2pdf
)

install_missing_packages() {
    local missing=() p sudo=""
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}
